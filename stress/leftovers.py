"""What a run may leave: processes, files in its scratch copy, entries in
/dev/shm and /tmp. Also removes what it finds, so that a stress run leaves
the machine as it found it."""

import os
import re
import signal
import time

from proc_files import command_line, process_ids, read_bytes, read_link
from scratch_run import CONSOLE, HOST, LOCKS, LOGS, REAL_PLAYER, REPORT, TMP, host_dir
# scratch_run put selftest/support on the path.
from run_directory import entries

# What the board state of a simulated host may hold after a run.
HOST_STATE = re.compile(r"(host\.conf|journal\.log|(tvg|r7)-\d+\.setup|"
                        r"tvg-\d+\.wire|tvg-\d+\.play\.lock|r7-\d+\.grab\.lock)")
DAEMON_PIDS = "daemon.pid"

# What a run makes beside its copy of the run directory.
RUN_ENTRIES = {LOGS, TMP, HOST, REPORT, CONSOLE, LOCKS}

# A process ended by SIGKILL is gone within this; the daemons' new parent
# (init) reaps them.
REMOVAL_SECONDS = 5.0


def is_under(path, directory):
    return path == directory or path.startswith(directory + "/")


def belongs_to_run(pid, scratch):
    """Runs from the scratch copy, works in it, or inherited the run's host."""
    marker = f"SIMBOARD_HOST_DIR={host_dir(scratch)}\0".encode()
    return (is_under(read_link(f"/proc/{pid}/exe"), scratch) or
            is_under(read_link(f"/proc/{pid}/cwd"), scratch) or
            marker in read_bytes(f"/proc/{pid}/environ"))


def processes_of_run(scratch):
    """Living processes the run started (zombies hold nothing and have no
    environment to tell)."""
    return [pid for pid in process_ids() if belongs_to_run(pid, scratch)]


def remove_processes(pids, scratch):
    """SIGKILLs those still of the run and waits until they are gone."""
    handles = []
    for pid in pids:
        try:
            handle = os.pidfd_open(pid)
        except OSError:
            continue
        if belongs_to_run(pid, scratch):
            signal.pidfd_send_signal(handle, signal.SIGKILL)
        handles.append((pid, handle))
    until = time.monotonic() + REMOVAL_SECONDS
    for pid, handle in handles:
        while belongs_to_run(pid, scratch) and time.monotonic() < until:
            time.sleep(0.01)
        os.close(handle)


def listed_daemons(scratch):
    text = read_bytes(os.path.join(host_dir(scratch), DAEMON_PIDS)).decode()
    return [int(word) for word in text.split()]


def remove_daemons(scratch, fault, problems):
    """The daemons the run's tools started must still be running: the
    program leaves them alone. The player's must not: the player's stop
    ends its whole family. Then they are removed."""
    daemons = listed_daemons(scratch)
    for pid in daemons:
        running = belongs_to_run(pid, scratch) and command_line(pid) == "sleep 600"
        if running != fault.daemons_outlive_the_run:
            problems.append(f"daemon {pid} (listed in {DAEMON_PIDS}) is "
                            f"{'still' if running else 'no longer'} running")
    remove_processes(daemons, scratch)


def remove_run_processes(scratch, problems):
    processes = processes_of_run(scratch)
    if processes:
        problems.append("processes left: " + ", ".join(
            f"{pid} ({command_line(pid)})" for pid in processes))
        remove_processes(processes, scratch)


def is_board_state(name, fault):
    return bool(HOST_STATE.fullmatch(name)) or (fault.daemon and name == DAEMON_PIDS)


def check_scratch(run_dir, scratch, fault, problems):
    temporary = os.listdir(os.path.join(scratch, TMP))
    if temporary:
        problems.append(f"left in the temporary directory: {temporary}")
    host = host_dir(scratch)
    strays = ([n for n in os.listdir(host) if not is_board_state(n, fault)]
              if os.path.isdir(host) else [])
    if strays:
        problems.append(f"left in the host directory: {strays}")
    made = RUN_ENTRIES | ({REAL_PLAYER} if fault.detached_player else set())
    extra = sorted(set(os.listdir(scratch)) - set(entries(run_dir)) - made)
    if extra:
        problems.append(f"left in the run directory: {extra}")


def check_leftovers(run_dir, scratch, fault, problems):
    """Daemons first: they are the only processes a run may leave."""
    remove_daemons(scratch, fault, problems)
    remove_run_processes(scratch, problems)
    check_scratch(run_dir, scratch, fault, problems)


def shared_entries():
    """Names in /dev/shm, and names in /tmp a run of the pair could leave."""
    ours = re.compile(r"(integ_test_zutvg|simhost|tvg|r7|grab)", re.IGNORECASE)
    return ({f"/dev/shm/{n}" for n in os.listdir("/dev/shm")} |
            {f"/tmp/{n}" for n in os.listdir("/tmp") if ours.search(n)})
