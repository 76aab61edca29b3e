#!/usr/bin/env python3
"""Self-test of how the lab comes back from a dying worker or master, for
real: a master and three simulated lab hosts on 127.0.0.1 with a push
listener of the test's own. It checks that

- a worker killed alone during the capture leaves no program running: the
  program ends by SIGTERM and writes its report, and once the worker is
  back that report and the run logs are recorded in the lost build (the
  interrupted test as such), while the lab run answers `lost` with the
  rerun's verdict;
- a bench put into maintenance stays so through the master's restarts (and
  gets no build meanwhile);
- a master killed (SIGKILL) during a lab run, once started again, ends that
  lab run with one answer that says the master stopped, summary and push,
  and runs no host request twice and the lab run not again;
- a master shut down (SIGTERM, as its service manager does) during a lab run
  ends it as cancelled with an answer that says the master stopped, pushed,
  and after its start runs nothing of it again.

usage: lab_recovery_selftest.py LAB_DIR RUN_DIR PRIVATE_RUN_LOCK
Exits 77 (skipped) when Buildbot is not installed, except under CI (CI set).
"""

import os
import sys
import time
import xml.etree.ElementTree as ElementTree

from background_server import serving
from lab_selftest import (REVISION, SKIPPED, TESTS, check, checked_lab, lab_test_deadline,
                          summary_of, summary_rows)
from master_api import CANCELLED, FAILURE, wait_until
from processes import running_from
from push_listener import PushListener, push_table
from scratch_lab import ScratchLab, SimulatedHost

TIME_LIMIT_SECONDS = 240
# A master back from its stop gets this long to start what it should not.
SETTLE_SECONDS = 8
# The program ends within 3.5 s of SIGTERM.
PROGRAM_END_SECONDS = 10
MASTER_STOPPED = "the master stopped during the lab run"
LOST_STEP = "record test results (its host came back)"


def captures_started(hosts, grabs_before):
    return all(sum(argv[0] == "./grab" for argv in host.journal()) > grabs_before[host.name]
               for host in hosts)


def force_lab_run_until_capturing(lab, hosts, deadline):
    """Starts a lab run and waits until the capture of each of `hosts` has started."""
    grabs_before = {host.name: sum(argv[0] == "./grab" for argv in host.journal())
                    for host in hosts}
    bsid = lab.api.force("lab", "lab", REVISION)
    wait_until(lambda: captures_started(hosts, grabs_before), deadline, "every capture to start")
    return bsid


def check_worker_killed_alone(lab, deadline):
    host = lab.hosts[0]
    bsid = force_lab_run_until_capturing(lab, lab.hosts, deadline)
    lab.kill_worker_alone(host)
    wait_until(lambda: not running_from(host.tool_dir) and not running_from(host.run_dir),
               time.monotonic() + PROGRAM_END_SECONDS, f"{host.name}'s program to end")
    report = ElementTree.parse(os.path.join(host.run_dir, "report.xml")).getroot()
    check("interrupted by signal 15" in ElementTree.tostring(report, encoding="unicode"),
          f"{host.name}'s program did not end by SIGTERM with its report")
    lab.start_worker(host)
    [lab_build] = lab.api.wait_for_buildset(bsid, deadline)
    verdict = summary_rows(summary_of(lab, lab_build))[host.name][2]
    check(verdict == "lost: the worker went away during build #1; retried as build #2: success",
          f"{host.name}'s row: {verdict}")
    lost = lab.api.one(f"builders/{host.name}/builds/1", "builds")
    step = lab.api.steps(lost["buildid"]).get(LOST_STEP)
    check(step is not None, f"the lost build has no step '{LOST_STEP}'")
    logs = lab.api.step_logs(step["stepid"])
    check("report.xml" in logs and TESTS[0] in logs,
          f"the lost build's report and run logs are not there: {sorted(logs)}")
    _, results = lab.api.test_results(lost["buildid"])
    check(set(results.values()) <= {"1", "interrupted", "skipped"} and "interrupted" in
          results.values(), f"the lost build's results: {results}")
    print(f"worker killed alone: {host.name}'s program ended by SIGTERM with its report, "
          "which reached the lost build when the worker came back")


def pushed(listener, lab_run):
    return [body for _, body in listener.inbox.items() if body["lab_run"] == lab_run]


def host_build_counts(lab):
    return {host.name: len(lab.api.get(f"builders/{host.name}/builds")["builds"])
            for host in lab.hosts}


def check_health_survives(lab, host, deadline):
    """Puts `host` into maintenance; after the master's restarts it still is."""
    if host is not None:
        status, answer = lab.api.set_health(host.name, "maintenance", "new cable")
        check(status == 200, f"maintenance: HTTP {status}: {answer}")
        lab.api.wait_for_buildset(answer["result"][0], deadline)
    [kept] = [name for name, record in lab.api.plugin("lab_health")["hosts"].items()
              if record.get("changes") and record["changes"][-1]["state"] == "maintenance"]
    check(kept == lab.hosts[-1].name, f"in maintenance: {kept}")


def check_master_stop(lab, listener, deadline, stop, what, answered):
    """`answered`: the cut lab build's result once it has its answer."""
    bsid = force_lab_run_until_capturing(lab, lab.hosts[:-1], deadline)
    [cut] = lab.api.builds_of(bsid)
    counts = host_build_counts(lab)
    stop()
    lab.start_master(deadline)
    wait_until(lambda: lab.api.one(f"builds/{cut['buildid']}", "builds")["results"] == answered,
               deadline, f"lab run #{cut['number']} to end with an answer")
    summary = summary_of(lab, lab.api.one(f"builds/{cut['buildid']}", "builds"))
    check(summary.startswith(f"revision {REVISION}: inconclusive: {MASTER_STOPPED}"),
          f"the cut lab run's answer:\n{summary}")
    wait_until(lambda: pushed(listener, cut["number"]), deadline, "the cut run's push")
    [push] = pushed(listener, cut["number"])
    check(push["verdict"] == "inconclusive" and push["headline"] == summary.splitlines()[0],
          f"pushed {push}")
    time.sleep(SETTLE_SECONDS)
    check(host_build_counts(lab) == counts, f"host builds before the stop {counts}, "
                                            f"after {host_build_counts(lab)}")
    labs = lab.api.get("builders/lab/builds")["builds"]
    check(len(labs) == cut["number"], f"the lab ran again: {[item['number'] for item in labs]}")
    waiting = lab.api.get("buildrequests?complete=false")["buildrequests"]
    check(not waiting, f"requests left waiting: {waiting}")
    print(f"master {what} mid-run: one answer that says so, pushed; no host build ran twice")


def main(argv):
    deadline = lab_test_deadline(argv, __doc__, TIME_LIMIT_SECONDS)
    if deadline is None:
        return SKIPPED
    hosts = [SimulatedHost(f"back-host-{index}", tvg=10 * index + 1, r7=10 * index)
             for index in range(1, 4)]
    with serving(PushListener()) as listener:
        lab = ScratchLab(*(os.path.abspath(path) for path in argv[1:4]), hosts,
                         tables=push_table(listener.url))

        def checks():
            lab.start(REVISION, deadline)
            check_worker_killed_alone(lab, deadline)
            check_health_survives(lab, lab.hosts[-1], deadline)
            check_master_stop(lab, listener, deadline, lab.kill_master, "killed", FAILURE)
            check_master_stop(lab, listener, deadline, lab.stop_master, "shut down", CANCELLED)
            check_health_survives(lab, None, deadline)

        return checked_lab(lab, checks)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
