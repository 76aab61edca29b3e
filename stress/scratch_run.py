"""One run of the program in a private scratch copy of the run directory."""

import os
import signal
import subprocess
import sys
import time
from dataclasses import dataclass

from cancellation import follow

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "selftest", "support"))
from run_directory import copy_run_directory  # noqa: E402

PROGRAM = "integration_test_zutvg_zur7"

# What a run makes in its scratch directory.
LOGS = "logs"
TMP = "tmp"
HOST = "host"
REPORT = "report.json"
CONSOLE = "console.txt"
LOCKS = "locks"  # a lock directory of the run's own, for a forged record
REAL_PLAYER = "tvgplay.real"  # beside a wrapper that detaches it


# A player wrapper that starts the real player in a session of its own and
# waits for it, as a lab's wrapper that detaches the player would.
DETACHED_PLAYER = '#!/bin/sh\nsetsid ./tvgplay.real "$@"\n'


def detach_player(scratch):
    player = os.path.join(scratch, "tvgplay")
    os.rename(player, os.path.join(scratch, REAL_PLAYER))
    with open(player, "w", encoding="utf-8") as wrapper:
        wrapper.write(DETACHED_PLAYER)
    os.chmod(player, 0o755)


def prepare_scratch(run_dir, scratch, fault):
    copy_run_directory(run_dir, scratch, link_files=True)
    for name in (LOGS, TMP):
        os.mkdir(os.path.join(scratch, name))
    if fault.detached_player:
        detach_player(scratch)


def default_launcher(run_dir):
    """private_run_lock of the build whose run directory is run_dir."""
    return os.path.join(os.path.dirname(run_dir), "selftest", "support", "private_run_lock")


def host_dir(scratch):
    """The run's simulated host; every process the run starts inherits its
    SIMBOARD_HOST_DIR."""
    return os.path.join(scratch, HOST)


@dataclass
class ProgramRun:
    status: int  # Popen's returncode (-N: killed by signal N); None: killed at the deadline
    timeline: object  # cancellation.Timeline
    console: str


def program_environment(scratch, fault):
    env = dict(os.environ)
    env.update(SIMBOARD_HOST_DIR=host_dir(scratch),
               TEST_TMPDIR=os.path.join(scratch, TMP) + "/",
               SIMBOARD_FAULT=fault.value)
    return env


def launcher_command(launcher, lock_dir, inside):
    """The launcher with a fresh /run/lock, or `lock_dir` as /run/lock; it
    execs `inside` (a command that execs the rest) or the program."""
    share = ["--share", lock_dir] if lock_dir else []
    return [launcher] + share + ["--"] + list(inside)


def run_program(launcher, scratch, draw, deadline, lock_dir=None, inside=()):
    """Runs the program in a session of its own, behind the drawn launcher
    state (the wrapper, the launcher and `inside` exec it, so the pid is the
    program's, and the process group is the run's), and cancels it as drawn;
    kills it if it is still running at `deadline`."""
    fault = draw.fault
    command = list(draw.launcher_state.wrapper) + launcher_command(launcher, lock_dir, inside) + [
        f"./{PROGRAM}", f"--logfile_path={scratch}/{LOGS}",
        f"--gtest_output=json:{scratch}/{REPORT}"]
    console_path = os.path.join(scratch, CONSOLE)
    with open(console_path, "wb") as console, \
            subprocess.Popen(command, cwd=scratch, env=program_environment(scratch, fault),
                             start_new_session=True, stdin=subprocess.DEVNULL,
                             stdout=console, stderr=subprocess.STDOUT) as child:
        started_at = time.monotonic()
        pidfd = os.pidfd_open(child.pid)
        try:
            timeline = follow(pidfd, started_at, draw.cancellation, deadline,
                              draw.launcher_state, child.pid)
        finally:
            os.close(pidfd)
        if timeline.ended_at is None:
            os.killpg(child.pid, signal.SIGKILL)
        status = child.wait()
    with open(console_path, encoding="utf-8", errors="replace") as console:
        return ProgramRun(None if timeline.ended_at is None else status, timeline,
                          console.read())
