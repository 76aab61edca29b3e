#!/usr/bin/env python3
"""Self-test of the lab on a network (network_lab.py): the master and four
hosts each in a network namespace of its own, on a bridge, one host behind
a 300 ± 100 ms link. Two lab runs check that

- a 10 s partition of a host during its capture passes;
- a host cut off for longer than the silence limit is answered
  `unreachable` ("no word from the host since ...") well within the wait
  limit, and when its partition ends before its connection is dropped, its
  build's report still comes in, recorded as late;
- a stop during the slow host's upload ends its build and leaves no
  transfer file;
- a partition past the wait limit is answered `unreachable` within the
  limit, the worker's connection is dropped, its request never starts
  again once the worker is back, and nothing is left running;
- the next lab run passes on every host.

usage: lab_network_selftest.py LAB_DIR RUN_DIR PRIVATE_RUN_LOCK
Exits 77 (skipped) without root, Buildbot, iproute2, nftables or vde2,
except under CI (CI set).
"""

import os
import signal
import sys
import tempfile
import threading
import time

from lab_selftest import buildbot_missing, check, checked_lab, skipped_for, summary_of
from master_api import wait_until
from network_lab import NetworkLab, network_tools_missing
from processes import running_from
from scratch_lab import SimulatedHost

SKIPPED = 77
TIME_LIMIT_SECONDS = 240
REVISION = "selftest-network-1"
HOST_WAIT_MINUTES = 1
SILENCE_SECONDS = 30
SHORT_PARTITION_SECONDS = 10
# Past the silence limit, healed before the connection is dropped (twice the limit).
LATE_PARTITION_SECONDS = 38
# Past the wait limit.
LONG_PARTITION_SECONDS = 65
# Buildbot's line in the console once the program has ended.
PROGRAM_ENDED = "program finished with exit code"
# How long a lab run waits for the builds it stopped to end, so that their
# reports can still name the pair (host_outcome.STOPPED_BUILD_SECONDS).
STOPPED_BUILD_SECONDS = 30


def grabs(host):
    return sum(argv[0] == "./grab" for argv in host.journal())


def partition_during_capture(lab, host, seconds, deadline):
    """In the background: once the host's capture runs, cuts it off for `seconds`."""
    before = grabs(host)

    def cut():
        wait_until(lambda: grabs(host) > before, deadline, f"{host.name}'s capture")
        lab.partition(host)
        time.sleep(seconds)
        lab.heal(host)

    thread = threading.Thread(target=cut, daemon=True)
    thread.start()
    return thread


def host_build_of(lab, bsid, host):
    lab_builds = lab.api.builds_of(bsid)
    if not lab_builds:
        return None
    return lab.api.triggered_builds(lab_builds[0]["buildid"]).get(host.name)


def stop_during_upload(lab, bsid, host, deadline):
    """Stops the host's build once its program has ended and its step
    brings the report and run logs in."""
    def uploading():
        build = host_build_of(lab, bsid, host)
        step = lab.api.steps(build["buildid"]).get("run program") if build else None
        if step is None or step["complete"]:
            return False
        return PROGRAM_ENDED in lab.api.step_logs(step["stepid"]).get("stdio", "")
    wait_until(uploading, deadline, f"{host.name}'s upload")
    lab.api.stop(host_build_of(lab, bsid, host)["buildid"])


def rows_of(summary):
    return {line.split()[0]: line for line in summary.splitlines() if line.startswith("net-")}


def transfer_files(lab):
    found = []
    for top in (lab.master_dir, tempfile.gettempdir()):
        for directory, _, names in os.walk(top):
            found += [os.path.join(directory, name) for name in names
                      if name.startswith("buildbot-transfer-")]
    return found


def check_partitions_and_a_stopped_upload(lab, deadline):
    short, late, slow, cut_off = lab.hosts
    started = time.monotonic()
    forced_at = time.time()
    bsid = lab.api.force("lab", "lab", REVISION)
    cuts = [partition_during_capture(lab, short, SHORT_PARTITION_SECONDS, deadline),
            partition_during_capture(lab, late, LATE_PARTITION_SECONDS, deadline),
            partition_during_capture(lab, cut_off, LONG_PARTITION_SECONDS, deadline)]
    stop_during_upload(lab, bsid, slow, deadline)
    [lab_build] = lab.api.wait_for_buildset(bsid, deadline)
    answered = time.monotonic() - started
    # Each host's limit counts from its own start (a loaded master starts the
    # last host build later); the builds stopped at it may take their while.
    last_start = max(host_build_of(lab, bsid, host)["started_at"] for host in lab.hosts) - forced_at
    check(answered < last_start + HOST_WAIT_MINUTES * 60 + STOPPED_BUILD_SECONDS + 15,
          f"the lab run answered after {answered:.0f} s, its last host build started after "
          f"{last_start:.0f} s")
    rows = rows_of(summary_of(lab, lab_build))
    check(rows[short.name].endswith(" success"), f"short partition: {rows[short.name]}")
    for host in (late, cut_off):
        check(" unreachable: no word from the host since " in rows[host.name],
              f"{host.name}, cut off: {rows[host.name]}")
    check("cancelled" in rows[slow.name], f"stop during the upload: {rows[slow.name]}")
    step = lab.api.steps(host_build_of(lab, bsid, slow)["buildid"])["run program"]
    check(step["complete"], f"{slow.name}: the step did not end: {step}")
    check(not transfer_files(lab), f"transfer files left: {transfer_files(lab)}")
    check_recorded_late(lab, host_build_of(lab, bsid, late), deadline)
    for cut in cuts:
        cut.join()
    check_not_started_again(lab, host_build_of(lab, bsid, cut_off), deadline)
    print(f"partitions: {SHORT_PARTITION_SECONDS} s passed; {LATE_PARTITION_SECONDS} s and "
          f"{LONG_PARTITION_SECONDS} s (past the limit) answered unreachable within "
          f"{answered:.0f} s (the last host build started after {last_start:.0f} s), the first "
          "one's report recorded as late, the second's request not started again; a stopped "
          "upload ended")


def check_recorded_late(lab, build, deadline):
    def late():
        properties = lab.api.get(f"builds/{build['buildid']}/properties")["properties"][0]
        return properties.get("late", [None])[0]
    wait_until(late, deadline, f"build {build['buildid']} to be recorded as late")
    check(late()["verdict"] == "success", f"build {build['buildid']}: late {late()}")


def check_not_started_again(lab, build, deadline):
    wait_until(lab._all_workers_connected, deadline, "the cut-off worker to come back")
    # Long enough for Buildbot to have started a rerun of the lost build.
    time.sleep(5)
    builds = lab.api.get(f"builds?buildrequestid={build['buildrequestid']}")["builds"]
    check(len(builds) == 1, f"the cut-off host's request ran again: {builds}")
    waiting = lab.api.get("buildrequests?complete=false")["buildrequests"]
    check(not waiting, f"requests left waiting: {waiting}")
    for host in lab.hosts:
        left = running_from(host.tool_dir) + running_from(host.run_dir)
        check(not left, f"{host.name}: left running: {left}")


def check_every_host_usable(lab, deadline):
    bsid = lab.api.force("lab", "lab", REVISION)
    [lab_build] = lab.api.wait_for_buildset(bsid, deadline)
    rows = rows_of(summary_of(lab, lab_build))
    for host in lab.hosts:
        check(rows[host.name].endswith(" success"), f"next lab run: {rows[host.name]}")
    print("next lab run: every host passed, the slow one whose upload was stopped among them")


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    if buildbot_missing() or skipped_for(network_tools_missing()):
        return SKIPPED
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("FAIL: stopped by SIGTERM"))
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    hosts = [SimulatedHost(f"net-host-{index}", tvg=10 * index + 1, r7=10 * index)
             for index in (1, 2, 3, 4)]
    settings = (f"host_wait_minutes = {HOST_WAIT_MINUTES}\n"
                f"host_silence_seconds = {SILENCE_SECONDS}\n")
    lab = NetworkLab(*(os.path.abspath(path) for path in argv[1:4]), hosts, settings,
                     delayed=[hosts[2].name])

    def checks():
        lab.start(REVISION, deadline)
        check_partitions_and_a_stopped_upload(lab, deadline)
        check_every_host_usable(lab, deadline)

    status = checked_lab(lab, checks)
    left = lab.leftover_namespaces()
    if left:
        print(f"FAIL: namespaces left: {left}", file=sys.stderr)
    return 1 if left else status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
