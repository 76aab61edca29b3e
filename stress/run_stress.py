#!/usr/bin/env python3
"""Stress run of the board-pair integration test program (not run by CI).

Runs the program against the simulated board pair many times (200 by
default), several runs at once. Each run gets a private scratch copy of the
run directory, a private simulated host (SIMBOARD_HOST_DIR) and a private
temporary directory (TEST_TMPDIR), and one fault drawn at random from
SIMBOARD_FAULT's actions, or none. After each run it checks:

- the verdict the fault implies: the exit status, which of the two tests
  failed (from --gtest_output=json) and what the first failure names;
- that both run logs are complete: the commands each announced, and the
  line its last block must end with;
- that nothing of the run is left: no temporary directory, no process
  running from the scratch copy, nothing in the host directory but the
  board state; and, over the whole stress run, nothing new in /dev/shm and
  no stray simulator or test directory in /tmp.

Every run goes behind private_run_lock (built in the self-test tree), so the
runs at once, which all use the same unit numbers, never see each other's
board-pair locks in /run/lock.

It prints a tally "N of M runs as expected" and each unexpected run's
details, and stops (reporting the runs not done) when the time limit passes.

Hang faults of the tools run to completion (grab:hang, mkframes:hang, ...)
are left out: the program rightly waits the command deadline of three
minutes for them, which would take the whole time budget.

usage: run_stress.py RUN_DIR [--runs N] [--jobs J] [--seed S]
                     [--time-limit SECONDS] [--keep] [--launcher PATH]
"""

import argparse
import collections
import concurrent.futures
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

PROGRAM = "integration_test_zutvg_zur7"
TOOLS = ["fwinfo", "mkframes", "tvgconf", "grabconf", "tvgplay", "grab"]
RUN_DIR_ENTRIES = [PROGRAM, "libtarq.so.6", "sensor_profiles"] + TOOLS

# The commands each test announces in its run log when it passes; the
# player's announcement comes after the capture has ended.
FLOWS = {
    "grab_tvgtest256": ["fwinfo", "fwinfo", "mkframes", "tvgconf", "grabconf",
                        "grab", "tvgplay"],
    "grab_stdmono14": ["mkframes", "tvgconf", "grabconf", "grab", "tvgplay"],
}

# What the board state of a simulated host may hold after a run.
HOST_STATE = re.compile(r"(host\.conf|journal\.log|(tvg|r7)-\d+\.setup|"
                        r"tvg-\d+\.wire|tvg-\d+\.play\.lock|r7-\d+\.grab\.lock)")

SECONDS = r"\d+\.\d{3}"


@dataclass(frozen=True)
class Outcome:
    """How one test ends: it passes, or fails at the first run of `tool`."""
    tool: str = ""
    last_line: str = ""  # regex of the line the log must end with
    message: str = ""  # what the first failure of the test must contain

    @property
    def passes(self):
        return not self.tool


PASSES = Outcome()


def keyword_at(tool, keyword, line):
    return Outcome(tool, re.escape(line) if isinstance(line, str) else line.pattern,
                   f"found failure case '{keyword}' in './{tool}' output.")


def status_at(tool, code):
    return Outcome(tool,
                   rf"\nCommand '\./{tool}' FAILED after {SECONDS} seconds, exit {code}\.",
                   f"Error running ./{tool} (errno code: {code}).")


NO_LIST = Outcome("mkframes",
                  rf"\nCommand '\./mkframes' finished after {SECONDS} seconds, exit 0\.",
                  "imagelist.txt does not exist!")
NO_FRAMES = keyword_at("grab", "error", "error: timeout waiting for frame")


@dataclass(frozen=True)
class Fault:
    value: str  # SIMBOARD_FAULT
    tvgtest256: Outcome  # grab_tvgtest256
    stdmono14: Outcome  # grab_stdmono14

    def outcomes(self):
        return {"grab_tvgtest256": self.tvgtest256, "grab_stdmono14": self.stdmono14}


def both(value, outcome):
    return Fault(value, outcome, outcome)


FAULTS = [
    both("", PASSES),
    both("tvgplay:ignore-term", PASSES),
    both("tvgplay:early-exit", PASSES),
    # The stream's output is logged but never screened.
    both("tvgplay:stdout=Error: frame late", PASSES),
    both("tvgplay:stderr=warning on stderr", PASSES),
    both("tvgplay:spew=2000", PASSES),
    # More than a pipe holds: the player blocks before its first frame.
    both("tvgplay:spew=200000", NO_FRAMES),
    both("tvgplay:hang", NO_FRAMES),
    both("tvgplay:signal=9", NO_FRAMES),
    both("tvgplay:exit=1", NO_FRAMES),
    both("grab:exit=3", status_at("grab", 3)),
    both("grab:signal=11", status_at("grab", 139)),
    both("grab:exit=3;tvgplay:ignore-term", status_at("grab", 3)),
    both("grab:stderr=Unable to lock buffers",
         keyword_at("grab", "unable", "Unable to lock buffers")),
    both("grab:ignore-term", PASSES),
    both("grab:spew=100000", PASSES),
    both("tvgconf:stdout=Warning: rate rounded",
         keyword_at("tvgconf", "warn", "Warning: rate rounded")),
    both("tvgconf:signal=6", status_at("tvgconf", 134)),
    both("grabconf:exit=2", status_at("grabconf", 2)),
    both("grabconf:stderr=invalid depth",
         keyword_at("grabconf", "invalid", "invalid depth")),
    both("mkframes:no-list", NO_LIST),
    both("mkframes:spew-err=300000", PASSES),
    both("mkframes:stdout=no such image",
         keyword_at("mkframes", "no such", "no such image")),
    Fault("fwinfo:exit=1", status_at("fwinfo", 1), PASSES),
    Fault("fwinfo:stdout=board not found",
          keyword_at("fwinfo", "not found", "board not found"), PASSES),
    # A malformed list makes every tool refuse to run.
    Fault("bogus:thing",
          keyword_at("fwinfo", "error", re.compile(r"error: malformed SIMBOARD_FAULT[^\n]*")),
          keyword_at("mkframes", "error", re.compile(r"error: malformed SIMBOARD_FAULT[^\n]*"))),
]


@dataclass
class RunResult:
    index: int
    fault: Fault
    seconds: float = 0.0
    problems: list = field(default_factory=list)


def prepare_scratch(run_dir, scratch):
    for name in RUN_DIR_ENTRIES:
        source = os.path.join(run_dir, name)
        target = os.path.join(scratch, name)
        if os.path.isdir(source):
            shutil.copytree(source, target)
        else:
            try:
                os.link(source, target)
            except OSError:
                shutil.copy2(source, target)
    for name in ("logs", "tmp"):
        os.mkdir(os.path.join(scratch, name))


def default_launcher(run_dir):
    """private_run_lock of the build whose run directory is run_dir."""
    return os.path.join(os.path.dirname(run_dir), "selftest", "support", "private_run_lock")


def run_program(launcher, scratch, fault, timeout):
    env = dict(os.environ)
    env.pop("SIMBOARD_FAULT", None)
    env.update(SIMBOARD_HOST_DIR=os.path.join(scratch, "host"),
               TEST_TMPDIR=os.path.join(scratch, "tmp") + "/",
               SIMBOARD_FAULT=fault.value)
    command = [launcher, "--", f"./{PROGRAM}", f"--logfile_path={scratch}/logs",
               f"--gtest_output=json:{scratch}/report.json"]
    with subprocess.Popen(command, cwd=scratch, env=env, start_new_session=True,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as child:
        try:
            console, _ = child.communicate(timeout=timeout)
            return child.returncode, console.decode(errors="replace")
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            console, _ = child.communicate()
            return None, console.decode(errors="replace")


def test_failures(report_path):
    """Test name -> its failure messages (empty when it passed)."""
    with open(report_path) as report:
        suites = json.load(report)["testsuites"]
    return {test["name"]: [f["failure"] for f in test.get("failures", [])]
            for suite in suites for test in suite["testsuite"]}


def check_verdict(status, failures, fault, problems):
    outcomes = fault.outcomes()
    expected_status = 0 if all(o.passes for o in outcomes.values()) else 1
    if status != expected_status:
        problems.append(f"exit status {status}, expected {expected_status}")
    for name, outcome in outcomes.items():
        if name not in failures:
            problems.append(f"{name}: not in the report")
        elif outcome.passes and failures[name]:
            problems.append(f"{name}: failed, expected to pass: {failures[name][0]}")
        elif not outcome.passes and not failures[name]:
            problems.append(f"{name}: passed, expected to fail at ./{outcome.tool}")
        elif not outcome.passes and outcome.message not in failures[name][0]:
            problems.append(f"{name}: first failure does not name "
                            f"{outcome.message!r}: {failures[name][0]!r}")


def announced_programs(log):
    return re.findall(r"^Running: \./(\S+) ", log, re.MULTILINE)


def log_test_name(log):
    return "grab_tvgtest256" if "\nRunning: ./fwinfo " in log else "grab_stdmono14"


def expected_programs(name, outcome):
    flow = FLOWS[name]
    return flow if outcome.passes else flow[:flow.index(outcome.tool) + 1]


def check_logs(log_dir, fault, problems):
    names = sorted(os.listdir(log_dir))
    if len(names) != 2:
        problems.append(f"{len(names)} run logs instead of 2: {names}")
    outcomes = fault.outcomes()
    for name in names:
        with open(os.path.join(log_dir, name), encoding="latin-1") as log_file:
            log = log_file.read()
        test = log_test_name(log)
        outcome = outcomes[test]
        if not log.startswith("Current Directory: ") or "\nTemporary Directory: " not in log:
            problems.append(f"{test}: log does not start with the set-up lines")
        programs = announced_programs(log)
        if programs != expected_programs(test, outcome):
            problems.append(f"{test}: log announces {programs}")
        last_line = outcome.last_line or (
            rf"\nCommand '\./tvgplay' finished after {SECONDS} seconds\.")
        if not re.search(last_line + r"\n\Z", log):
            problems.append(f"{test}: log ends with {log[-160:]!r}, expected /{last_line}/")


def processes_from(scratch):
    """Processes whose program or current directory is in the scratch copy."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        for link in ("exe", "cwd"):
            try:
                target = os.readlink(f"/proc/{pid}/{link}")
            except OSError:
                continue
            if target == scratch or target.startswith(scratch + "/"):
                found.append(f"{pid} ({link} {target})")
                break
    return found


def check_leftovers(scratch, problems):
    temporary = os.listdir(os.path.join(scratch, "tmp"))
    if temporary:
        problems.append(f"left in the temporary directory: {temporary}")
    host = os.path.join(scratch, "host")
    strays = [n for n in os.listdir(host) if not HOST_STATE.fullmatch(n)] \
        if os.path.isdir(host) else []
    if strays:
        problems.append(f"left in the host directory: {strays}")
    expected = set(RUN_DIR_ENTRIES) | {"logs", "tmp", "host", "report.json"}
    extra = sorted(set(os.listdir(scratch)) - expected)
    if extra:
        problems.append(f"left in the run directory: {extra}")
    processes = processes_from(scratch)
    if processes:
        problems.append(f"processes left: {processes}")


def stress_run(index, fault, run_dir, launcher, scratch_root, deadline, keep):
    result = RunResult(index, fault)
    scratch = tempfile.mkdtemp(prefix=f"run{index:03d}-", dir=scratch_root)
    started = time.monotonic()
    try:
        prepare_scratch(run_dir, scratch)
        status, console = run_program(launcher, scratch, fault,
                                      max(1.0, deadline - started))
        result.seconds = time.monotonic() - started
        if status is None:
            result.problems.append("killed: the time limit passed")
            return result
        check_leftovers(scratch, result.problems)
        try:
            check_verdict(status, test_failures(os.path.join(scratch, "report.json")),
                          fault, result.problems)
        except (OSError, ValueError, KeyError) as error:
            result.problems.append(f"no usable report: {error}")
        check_logs(os.path.join(scratch, "logs"), fault, result.problems)
        if result.problems:
            result.problems.append("console:\n" + console[-3000:])
    finally:
        if keep and result.problems:
            result.problems.append(f"kept in {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    return result


def shared_entries():
    """Names in /dev/shm, and names in /tmp a run of the pair could leave."""
    ours = re.compile(r"(integ_test_zutvg|simhost|tvg|r7|grab)", re.IGNORECASE)
    return ({f"/dev/shm/{n}" for n in os.listdir("/dev/shm")} |
            {f"/tmp/{n}" for n in os.listdir("/tmp") if ours.search(n)})


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("run_dir", help="the run directory of a build (<build>/run)")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--time-limit", type=float, default=900.0, help="seconds")
    parser.add_argument("--keep", action="store_true",
                        help="keep the scratch directories of unexpected runs")
    parser.add_argument("--launcher", default=None,
                        help="private_run_lock to run the program behind (default: "
                             "RUN_DIR/../selftest/support/private_run_lock)")
    return parser.parse_args()


def main():
    arguments = parse_arguments()
    run_dir = os.path.abspath(arguments.run_dir)
    launcher = os.path.abspath(arguments.launcher or default_launcher(run_dir))
    if not os.access(launcher, os.X_OK):
        sys.exit(f"run_stress.py: no launcher at {launcher} (build the self-tests, "
                 "or pass --launcher)")
    seed = arguments.seed if arguments.seed is not None else random.randrange(2**32)
    faults = random.Random(seed).choices(FAULTS, k=arguments.runs)
    print(f"{arguments.runs} runs, {arguments.jobs} at a time, seed {seed}", flush=True)

    before = shared_entries()
    started = time.monotonic()
    deadline = started + arguments.time_limit
    scratch_root = tempfile.mkdtemp(prefix="stress-")
    results = []
    lock = threading.Lock()
    try:
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            def start(index, fault):
                if time.monotonic() >= deadline:
                    return None
                return stress_run(index, fault, run_dir, launcher, scratch_root, deadline,
                                  arguments.keep)

            futures = [pool.submit(start, i, f) for i, f in enumerate(faults)]
            for future in concurrent.futures.as_completed(futures):
                result = future.result()
                if result is not None:
                    with lock:
                        results.append(result)
    finally:
        if not arguments.keep:
            shutil.rmtree(scratch_root, ignore_errors=True)
    wall = time.monotonic() - started
    leftovers = sorted(shared_entries() - before)
    return report(results, arguments.runs, wall, leftovers, seed)


def report(results, runs, wall, leftovers, seed):
    results.sort(key=lambda r: r.index)
    unexpected = [r for r in results if r.problems]
    for result in unexpected:
        print(f"\nrun {result.index} (SIMBOARD_FAULT={result.fault.value!r}, "
              f"{result.seconds:.1f} s):")
        for problem in result.problems:
            print("  " + problem.replace("\n", "\n    "))
    if leftovers:
        print(f"\nleft after the stress run: {leftovers}")
    not_run = runs - len(results)
    if not_run:
        print(f"\nthe time limit passed: {not_run} runs not done")
    drawn = collections.Counter(r.fault.value or "none" for r in results)
    print("\nruns per fault: " + ", ".join(f"{v} {n}" for v, n in sorted(drawn.items())))
    slowest = max((r.seconds for r in results), default=0.0)
    print(f"\n{len(results) - len(unexpected)} of {runs} runs as expected "
          f"(seed {seed}), wall time {wall:.0f} s, slowest run {slowest:.1f} s")
    return 0 if not unexpected and not leftovers and not not_run else 1


if __name__ == "__main__":
    sys.exit(main())
