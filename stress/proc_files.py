"""What /proc tells of a process, read without failing: any process may end
at any moment, and then tells nothing."""

import os
import time
from dataclasses import dataclass

# Exec sets a process's command line a moment after its new executable; on
# a loaded machine a moment may be long.
COMMAND_LINE_SECONDS = 10.0


def read_link(path):
    try:
        return os.readlink(path)
    except OSError:
        return ""


def read_bytes(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return b""


def command_line(pid):
    return read_bytes(f"/proc/{pid}/cmdline").rstrip(b"\0").replace(b"\0", b" ").decode(
        errors="replace")


def start_ticks(pid):
    """When the process started, in clock ticks after boot (its stat's 22nd
    field); None when there is no such process."""
    stat = read_bytes(f"/proc/{pid}/stat").decode(errors="replace")
    if not stat:
        return None
    return int(stat[stat.rfind(")") + 2:].split()[19])


def process_group(pid):
    try:
        return os.getpgid(pid)
    except OSError:
        return None


def process_ids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


@dataclass(frozen=True)
class Seen:
    """A process as seen once: a pid with the same start time is the same
    process; the command line tells that it still runs what it ran."""
    pid: int
    start: int
    command: str


def seen(pid):
    return Seen(pid, start_ticks(pid), command_line(pid))


def seen_once_named(pid):
    """The process once exec has set its command line (a process that has
    just started may not have one yet); None when it has none in time."""
    until = time.monotonic() + COMMAND_LINE_SECONDS
    while time.monotonic() < until:
        process = seen(pid)
        if process.command:
            return process
        time.sleep(0.001)
    return None


def still_seen(process):
    """The same process, running the same command line (a process that has
    ended has none)."""
    return seen(process.pid) == process
