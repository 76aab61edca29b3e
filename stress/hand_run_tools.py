"""A board tool run by hand beside a run, in the run's scratch copy of the
run directory, as a lab user would: it is using the pair, and no run
started it. It hangs (the simulated tools' `hang` fault), holding no unit,
so the run's verdict stays its fault's. The program must name it in its
first test's set-up and leave it alone; the stress run then removes it."""

import contextlib
import os
import select
import signal
import subprocess
import time
from dataclasses import dataclass, replace

from other_user import OTHER_UID, as_other_user
from proc_files import (Seen, process_group, process_ids, read_link, seen, seen_once_named,
                        still_seen)
from program_texts import tool_left_alone
from scratch_run import host_dir

SHARE_HAND_RUN = 1 / 4
SHARE_OTHER_USER = 1 / 2  # of the hand-run tools

# A loaded machine may take long to start a tool, and to end one killed.
START_SECONDS = 10.0
END_SECONDS = 5.0


@dataclass(frozen=True)
class HandRunTool:
    tool: str  # the tool that hangs
    argv: tuple  # run in the scratch copy
    other_user: bool = False

    def __str__(self):
        who = f" as uid {OTHER_UID}" if self.other_user else ""
        return f"hand-run `{' '.join(self.argv)}`{who}"

    def command(self):
        return (as_other_user() if self.other_user else ()) + self.argv


FORMS = [
    HandRunTool("fwinfo", ("./fwinfo", "-u", "1")),
    HandRunTool("grab", ("env", "./grab", "-u", "0", "-N", "4", "-l", "201")),
    HandRunTool("tvgconf", ("sh", "-c",
                            "./tvgconf -u 1 -f ./sensor_profiles/tvgtest256.cfg -F 85 -s; true")),
]


def draw_hand_run_tool(rng, root):
    """A hand-run tool for a share of root's runs, None for the others. The
    launcher puts a run of another user into a user namespace of its own,
    from which the program cannot read the working directory of a process
    outside, and so cannot know a tool by it."""
    if not root or rng.random() >= SHARE_HAND_RUN:
        return None
    form = rng.choice(FORMS)
    return replace(form, other_user=root and rng.random() < SHARE_OTHER_USER)


@dataclass
class RunningTool:
    drawn: HandRunTool
    process: Seen  # the process that runs the tool; None: it never ran

    def set_up_notes(self):
        if self.process is None:
            return ()
        return (tool_left_alone(self.process.pid, self.process.command),)

    def check_untouched(self, problems):
        """The same process after the run, running the same command line."""
        if self.process is None:
            problems.append(f"{self.drawn} never ran")
        elif not still_seen(self.process):
            problems.append(f"{self.drawn}: process {self.process.pid} "
                            f"({self.process.command}) was stopped")


class NoTool:
    """No tool run by hand: the set-up finds none."""

    def set_up_notes(self):
        return ()

    def check_untouched(self, problems):
        pass


def make_usable_by_other_user(scratch):
    """The other user's tool works in the scratch copy and writes the host's
    journal (the scratch root lets others pass too)."""
    os.chmod(scratch, 0o711)
    os.mkdir(host_dir(scratch))
    os.chown(host_dir(scratch), OTHER_UID, OTHER_UID)


def tool_process(leader, executable):
    """The process of the leader's group that runs the tool (the leader
    itself, or a shell's child), once it does and is named as the program
    will name it; None when none does in time."""
    until = time.monotonic() + START_SECONDS
    while time.monotonic() < until:
        for pid in process_ids():
            if read_link(f"/proc/{pid}/exe") == executable and process_group(pid) == leader.pid:
                return seen_once_named(pid)
        time.sleep(0.01)
    return None


def open_process(process):
    """A pidfd of the process, once its start time proves it is the one
    seen; None when it has ended."""
    if process is None:
        return None
    try:
        handle = os.pidfd_open(process.pid)
    except OSError:
        return None
    if seen(process.pid).start == process.start:
        return handle
    os.close(handle)
    return None


def end_group(leader, handle):
    """Kills the leader's group and waits until the tool's process has
    ended. The leader is this script's child and not yet reaped, so the
    group is certainly its own; the tool's process is also killed through
    its pidfd, which can reach no other process."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(leader.pid, signal.SIGKILL)
    leader.wait()
    if handle is not None:
        with contextlib.suppress(ProcessLookupError):
            signal.pidfd_send_signal(handle, signal.SIGKILL)
        select.select([handle], [], [], END_SECONDS)


@contextlib.contextmanager
def hand_run_tool(drawn, scratch, environment):
    """Runs the drawn tool (None: none) with the run's environment for as
    long as the block lasts; yields what it must still be afterwards."""
    if drawn is None:
        yield NoTool()
        return
    if drawn.other_user:
        make_usable_by_other_user(scratch)
    leader = subprocess.Popen(drawn.command(), cwd=scratch,
                              env=dict(environment, SIMBOARD_FAULT=f"{drawn.tool}:hang"),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    handle = None
    try:
        executable = os.path.join(os.path.realpath(scratch), drawn.tool)
        running = RunningTool(drawn, tool_process(leader, executable))
        handle = open_process(running.process)
        yield running
    finally:
        try:
            end_group(leader, handle)
        finally:
            if handle is not None:
                os.close(handle)
