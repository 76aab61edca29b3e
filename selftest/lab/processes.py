"""Processes as /proc lists them: the members of a session that the self-test
started, the processes that run from a directory, and ending or killing a
session with everything in it."""

import os
import signal
import subprocess
import time


def _pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def _living_session(pid):
    """The session of a process that has not ended; None for one that has
    (a zombie waits only for its parent, which may be slow to reap it)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as file:
            fields = file.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    # After the command name: state, ppid, pgrp, session.
    return None if fields[0] in ("Z", "X") else int(fields[3])


def _command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            return file.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def _within(path, directory):
    return path == directory or path.startswith(directory.rstrip("/") + "/")


def session_members(sid):
    """The processes of a session that are still running."""
    return [pid for pid in _pids() if _living_session(pid) == sid]


def running_from(directory, ignore=()):
    """(pid, command line) of each process whose program or working directory
    lies in `directory`."""
    found = []
    for pid in _pids():
        if pid in ignore:
            continue
        for link in ("exe", "cwd"):
            try:
                target = os.readlink(f"/proc/{pid}/{link}")
            except OSError:
                continue
            if _within(target, directory):
                found.append((pid, _command_line(pid)))
                break
    return found


def end_session(leader: subprocess.Popen, grace_seconds):
    """Asks the session's leader to stop, then kills whatever is left in its
    session; returns the command lines of the processes that had to be killed
    besides the leader."""
    if leader.poll() is None:
        leader.send_signal(signal.SIGTERM)
        try:
            leader.wait(grace_seconds)
        except subprocess.TimeoutExpired:
            pass
    return kill_session(leader, grace_seconds)


def kill_session(leader: subprocess.Popen, grace_seconds):
    """Kills every process of the leader's session at once, as a crash would;
    returns the command lines of those besides the leader."""
    sid = leader.pid
    killed = []
    for pid in session_members(sid):
        if pid != sid:
            killed.append(_command_line(pid))
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    leader.wait()
    deadline = time.monotonic() + grace_seconds
    while session_members(sid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return killed
