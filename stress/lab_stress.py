#!/usr/bin/env python3
"""A stress run of the lab (lab/): 20 lab runs of 4 simulated hosts on
127.0.0.1 (a scratch lab of selftest/lab), each host with a fault drawn for
each run: its cable unplugged, its player crashing, its worker killed during
the capture (and started again at once), its build stopped through the REST
API during the capture, or nothing. Each lab run's summary is compared with
what was done to each host; the run is right when every host's row is.

With --network (as root) the lab runs on network namespaces
(selftest/lab/network_lab.py), its last host behind a 300 +- 100 ms link,
and two more faults are drawn: a 10 s partition during the capture (the
host must pass) and one past the wait limit (it must be `unreachable`).

    python3 stress/lab_stress.py [BUILD_DIR] [--runs N] [--seed S] [--network]

BUILD_DIR (default build/default) must hold the built program and
private_run_lock. Exits 0 when every lab run's summary is right.
"""

import argparse
import os
import random
import re
import signal
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "selftest", "lab"), os.path.join(ROOT, "selftest", "support")]

from lab_network_selftest import partition_during_capture  # noqa: E402
from lab_selftest import TESTS, summary_of  # noqa: E402
from master_api import wait_until  # noqa: E402
from processes import running_from  # noqa: E402
from network_lab import NetworkLab  # noqa: E402
from scratch_lab import ScratchLab, SimulatedHost  # noqa: E402

REVISION = "stress-1"
SECONDS_PER_LAB_RUN = 180
FAULTS = ("cable unplugged", "player crash", "worker killed", "stop from the API", "nothing")
PARTITIONS = {"short partition": 10, "partition past the limit": 75}
# The namespaced lab's limits: a partition past 30 s of silence is unreachable.
NETWORK_SETTINGS = "host_wait_minutes = 1\nhost_silence_seconds = 30\n"
# What each fault's row in the summary says (the text after the host and its pair).
EXPECTED = {
    "nothing": re.compile(r"success"),
    "cable unplugged": re.compile(re.escape("failure: " + ", ".join(TESTS))),
    "player crash": re.compile(re.escape("failure: " + ", ".join(TESTS))),
    "stop from the API": re.compile(r"cancelled"),
    "worker killed": re.compile(r"lost: the worker went away during build #\d+; "
                                r"retried as build #\d+: success"),
    "short partition": re.compile(r"success"),
    "partition past the limit": re.compile(r"unreachable: no word from the host since .*"),
}
# A player that dies by SIGSEGV as it starts, put in front of the real one.
CRASHING_PLAYER = "#!/bin/sh\nSIMBOARD_FAULT=tvgplay:signal=11 exec ./tvgplay.real \"$@\"\n"


def apply_static_fault(host, fault):
    if fault == "cable unplugged":
        host.describe_boards(wired=False)
    elif fault == "player crash":
        player = os.path.join(host.tool_dir, "tvgplay")
        os.rename(player, player + ".real")
        with open(player, "w", encoding="utf-8") as file:
            file.write(CRASHING_PLAYER)
        os.chmod(player, 0o755)


def undo_static_fault(host, fault):
    if fault == "cable unplugged":
        host.describe_boards()
    elif fault == "player crash":
        player = os.path.join(host.tool_dir, "tvgplay")
        os.replace(player + ".real", player)


def capturing(host, grabs_before):
    return sum(argv[0] == "./grab" for argv in host.journal()) > grabs_before[host.name]


def act_during_capture(lab, lab_bsid, actions, deadline):
    """Kills the worker or stops the build of each host in `actions` once its
    capture has started."""
    grabs_before = {host.name: sum(argv[0] == "./grab" for argv in host.journal())
                    for host, _ in actions}
    pending = list(actions)
    while pending:
        for host, fault in [item for item in pending if capturing(item[0], grabs_before)]:
            pending.remove((host, fault))
            if fault == "worker killed":
                lab.kill_worker(host)
                lab.start_worker(host)
            else:
                [lab_build] = lab.api.builds_of(lab_bsid)
                lab.api.stop(lab.api.triggered_builds(lab_build["buildid"])[host.name]["buildid"])
        if time.monotonic() > deadline:
            raise AssertionError(f"no capture started on {[host.name for host, _ in pending]}")
        time.sleep(0.1)


def summary_rows(summary):
    """The verdict text of each host's row, by host name."""
    rows = {}
    for line in summary.splitlines()[3:]:
        # host, board pair, health, verdict
        cells = re.split(r"\s{2,}", line.strip(), maxsplit=3)
        if len(cells) == 4:
            rows[cells[0]] = cells[3]
    return rows


def lab_run(lab, faults):
    """One lab run with `faults`, (host, fault) pairs; returns the rows of
    the hosts whose row is wrong, by host name."""
    deadline = time.monotonic() + SECONDS_PER_LAB_RUN
    for host, fault in faults:
        apply_static_fault(host, fault)
    cuts = []
    try:
        bsid = lab.api.force("lab", "lab", REVISION)
        cuts = [partition_during_capture(lab, host, PARTITIONS[fault], deadline)
                for host, fault in faults if fault in PARTITIONS]
        act_during_capture(lab, bsid, [(host, fault) for host, fault in faults
                                       if fault in ("worker killed", "stop from the API")],
                           deadline)
        [lab_build] = lab.api.wait_for_buildset(bsid, deadline)
    finally:
        for cut in cuts:
            cut.join()
        for host, fault in faults:
            undo_static_fault(host, fault)
    rows = summary_rows(summary_of(lab, lab_build))
    return {host.name: rows.get(host.name) for host, fault in faults
            if not EXPECTED[fault].fullmatch(rows.get(host.name, ""))}


def all_workers_back(lab):
    workers = lab.api.get("workers")["workers"]
    connected = {item["name"] for item in workers if item["connected_to"]}
    return connected >= {host.name for host in lab.hosts}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--network", action="store_true")
    options = parser.parse_args(argv[1:])
    build_dir = os.path.abspath(options.build_dir)
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("stopped by SIGTERM"))
    draw = random.Random(options.seed)
    hosts = [SimulatedHost(f"stress-host-{index}", tvg=10 * index + 1, r7=10 * index)
             for index in range(1, 5)]
    sources = (os.path.join(ROOT, "lab"), os.path.join(build_dir, "run"),
               os.path.join(build_dir, "selftest", "support", "private_run_lock"), hosts)
    faults_drawn = FAULTS + (tuple(PARTITIONS) if options.network else ())
    lab = (NetworkLab(*sources, NETWORK_SETTINGS, delayed=[hosts[-1].name]) if options.network
           else ScratchLab(*sources))
    print(f"seed {options.seed}", flush=True)
    right, started = 0, time.monotonic()
    try:
        lab.start(REVISION, time.monotonic() + SECONDS_PER_LAB_RUN)
        for number in range(1, options.runs + 1):
            faults = [(host, draw.choice(faults_drawn)) for host in hosts]
            wait_until(lambda: all_workers_back(lab), time.monotonic() + SECONDS_PER_LAB_RUN,
                       "every worker to be connected")
            wrong = lab_run(lab, faults)
            right += not wrong
            done = ", ".join(f"{host.name}: {fault}" for host, fault in faults)
            print(f"lab run {number}: {'right' if not wrong else f'WRONG {wrong}'} ({done})",
                  flush=True)
    except AssertionError as error:
        print(f"FAIL: {error}\n--- master log, last lines:\n{lab.master_log_tail()}",
              file=sys.stderr)
    finally:
        killed = lab.close()
    left = running_from(lab.root) + (lab.leftover_namespaces() if options.network else [])
    print(f"{right} of {options.runs} lab runs right in {time.monotonic() - started:.0f} s"
          + (f"; had to kill {killed}" if killed else "") + (f"; left {left}" if left else ""))
    return 0 if right == options.runs and not killed and not left else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
