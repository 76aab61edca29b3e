#!/usr/bin/env python3
"""Stress run of the board-pair integration test program (not run by CI).

Runs the program against the simulated board pair many times (200 by
default), several runs at once. Each run gets a private scratch copy of the
run directory, a private simulated host (SIMBOARD_HOST_DIR) and a private
temporary directory (TEST_TMPDIR), one fault drawn at random from
SIMBOARD_FAULT's actions, or none, and, a third of the time, a cancellation:
SIGINT, SIGTERM or SIGHUP sent to the program at a random moment, sometimes
followed by a second signal. A quarter of the runs start behind a launcher
that hands down a signal state (SIGCHLD ignored, the signals blocked, or
nohup with hang-ups sent to the run's process group), and a few behind a
player wrapper that detaches the real player. A quarter of root's runs
find a board tool run by hand in their scratch copy (half of them another
user's), and a quarter of all runs a forged record beside the pair's lock
that names a bystander and a run-named directory. After each run it checks:

- the verdict the fault implies: the exit status, which of the two tests
  failed (from --gtest_output=json) and what the first failure names;
- for a cancelled run, that the program ended killed by the signal (of two
  sent at once, possibly by the lower-numbered one, which the kernel
  delivers first) within 3.5 s (plus a margin), the test it hit failed
  naming the signal,
  the tests before it kept their verdicts and the ones after it were
  skipped, unless the program had already ended; after a second signal the
  report may be missing;
- that the run logs are complete: the commands each announced, the line it
  ends with, and one line per `sleep` a tool left behind;
- that the first test's set-up names exactly the hand-run tool and the
  forged record's refusal, in its log and its dead_run_cleanup property, and
  no other test's does; and that the tool, the bystander and the directory's
  file are still there (then they are removed);
- that nothing of the run is left: no temporary directory, no process of the
  run (a tool's daemons must still run, the player's must not; they are then
  removed), nothing in the host directory but the board state; and, over the
  whole stress run, nothing new in /dev/shm and no stray simulator or test
  directory in /tmp.

Every run goes behind private_run_lock (built in the self-test tree), so the
runs at once, which all use the same unit numbers, never see each other's
board-pair locks in /run/lock. The launcher execs the program: the pid the
signals go to is the program's.

It prints a tally "N of M runs as expected" and each unexpected run's
details, and stops (reporting the runs not done) when the time limit passes.
The runs are drawn from the seed; --only reruns some of them.

Hang faults of the tools run to completion (grab:hang, mkframes:hang, ...)
are left out: the program rightly waits the command deadline of three
minutes for them, which would take the whole time budget.

usage: run_stress.py RUN_DIR [--runs N] [--jobs J] [--seed S] [--only I,J,...]
                     [--time-limit SECONDS] [--keep] [--launcher PATH]
                     [--real-reproc]
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import signal
import sys
import tempfile
import time
from dataclasses import dataclass

from cancellation import SIGNALS, draw_cancellation
from faults import FAULTS, likely_seconds
from forged_records import draw_forged_record, forged_record
from hand_run_tools import draw_hand_run_tool, hand_run_tool
from launcher_states import draw_launcher_state
from leftovers import shared_entries
from other_user import is_root
from run_checks import RunCheck, check_run
from scratch_run import default_launcher, prepare_scratch, program_environment, run_program
from tally import report


@dataclass(frozen=True)
class Draw:
    index: int
    fault: object  # faults.Fault
    launcher_state: object  # launcher_states.LauncherState
    cancellation: object  # cancellation.Cancellation or None
    hand_run: object = None  # hand_run_tools.HandRunTool or None
    forgery: object = None  # forged_records.ForgedCase or None


@dataclass
class RunResult:
    draw: Draw
    seconds: float
    signals_sent: int  # those that reached the program while it ran
    hang_ups: int  # of the process group, while the program ran
    check: RunCheck
    scratch: str = ""  # kept for a look


def draw_run(index, rng, real_reproc, root):
    """`root`: the script runs as root, may act as another user, and the
    program behind the launcher sees every process."""
    fault = rng.choice(FAULTS)
    state = draw_launcher_state(rng, likely_seconds(fault), real_reproc)
    return Draw(index, fault, state,
                draw_cancellation(rng, likely_seconds(fault), state.ignored),
                draw_hand_run_tool(rng, root), draw_forged_record(rng, root))


def draw_runs(seed, runs, real_reproc, root):
    rng = random.Random(seed)
    return [draw_run(i, rng, real_reproc, root) for i in range(runs)]


def run_beside(draw, scratch, launcher, deadline):
    """Runs the program beside the drawn hand-run tool and forged record;
    returns the run, what its first test's set-up must say, and what went
    wrong with them. Both are gone when it returns."""
    environment = program_environment(scratch, draw.fault)
    problems = []
    with hand_run_tool(draw.hand_run, scratch, environment) as tool, \
            forged_record(draw.forgery, scratch) as forgery:
        run = run_program(launcher, scratch, draw, deadline, forgery.lock_dir, forgery.inside)
        for beside in (tool, forgery):
            beside.check_untouched(problems)
    return run, forgery.set_up_notes() + tool.set_up_notes(), problems


def stress_run(draw, run_dir, launcher, scratch_root, deadline, keep):
    scratch = tempfile.mkdtemp(prefix=f"run{draw.index:03d}-", dir=scratch_root)
    started = time.monotonic()
    result = None
    try:
        prepare_scratch(run_dir, scratch, draw.fault)
        run, notes, problems = run_beside(draw, scratch, launcher, deadline)
        check = check_run(run_dir, scratch, draw.fault, draw.cancellation, run, notes)
        check.problems[:0] = problems
        result = RunResult(draw, time.monotonic() - started, len(run.timeline.sent),
                           run.timeline.hang_ups, check)
        if result.check.problems:
            result.check.problems.append("console:\n" + run.console[-3000:])
        return result
    finally:
        if keep and result is not None and result.check.problems:
            result.scratch = scratch
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def let_children_get_signals():
    """A signal this script was started with ignored (nohup, a shell's `&`)
    would stay ignored in the program, which rightly keeps it so. A handler
    of the script's own is reset to the default in the program."""
    for number in SIGNALS:
        if signal.getsignal(number) == signal.SIG_IGN:
            signal.signal(number, lambda *_: None)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("run_dir", help="the run directory of a build (<build>/run)")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--only", default=None,
                        help="comma-separated indexes: run only these of the drawn runs")
    parser.add_argument("--time-limit", type=float, default=900.0, help="seconds")
    parser.add_argument("--keep", action="store_true",
                        help="keep the scratch directories of unexpected runs")
    parser.add_argument("--launcher", default=None,
                        help="private_run_lock to run the program behind (default: "
                             "RUN_DIR/../selftest/support/private_run_lock)")
    parser.add_argument("--real-reproc", action="store_true",
                        help="the build links the real reproc, whose children do not keep "
                             "the launcher's ignored signals: no nohup runs")
    return parser.parse_args()


def selected(draws, only):
    if only is None:
        return draws
    wanted = {int(index) for index in only.split(",")}
    return [draw for draw in draws if draw.index in wanted]


def run_all(draws, arguments, run_dir, launcher, deadline):
    scratch_root = tempfile.mkdtemp(prefix="stress-")
    # Others may pass through to a run's scratch (another user's hand-run
    # tool works there), but not list the runs.
    os.chmod(scratch_root, 0o711)
    results = []
    try:
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            def start(draw):
                if time.monotonic() >= deadline:
                    return None
                return stress_run(draw, run_dir, launcher, scratch_root, deadline,
                                  arguments.keep)

            futures = [pool.submit(start, draw) for draw in draws]
            try:
                for future in concurrent.futures.as_completed(futures):
                    if future.result() is not None:
                        results.append(future.result())
            except KeyboardInterrupt:
                # The runs under way end by themselves and are cleaned up.
                for future in futures:
                    future.cancel()
                raise
    finally:
        if not any(r.scratch for r in results):
            shutil.rmtree(scratch_root, ignore_errors=True)
    return results


def main():
    arguments = parse_arguments()
    run_dir = os.path.abspath(arguments.run_dir)
    launcher = os.path.abspath(arguments.launcher or default_launcher(run_dir))
    if not os.access(launcher, os.X_OK):
        sys.exit(f"run_stress.py: no launcher at {launcher} (build the self-tests, "
                 "or pass --launcher)")
    let_children_get_signals()
    seed = arguments.seed if arguments.seed is not None else random.randrange(2**32)
    draws = selected(draw_runs(seed, arguments.runs, arguments.real_reproc, is_root()),
                     arguments.only)
    print(f"{len(draws)} runs, {arguments.jobs} at a time, seed {seed}", flush=True)

    before = shared_entries()
    started = time.monotonic()
    results = run_all(draws, arguments, run_dir, launcher, started + arguments.time_limit)
    wall = time.monotonic() - started
    leftovers = sorted(shared_entries() - before)
    return report(results, len(draws), wall, leftovers, seed)


if __name__ == "__main__":
    sys.exit(main())
