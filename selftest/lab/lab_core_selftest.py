#!/usr/bin/env python3
"""Self-test of what a lab admin relies on beyond a lab run that passes, with
a real master on 127.0.0.1 and five simulated lab hosts, one of them never
started, with reading closed to all but the lab's users. Through the REST
API, as a lab admin would, it checks that

- changes need a login: force, stop and a worker's pause without one, and a
  wrong password, are refused, as is reading here;
- a build for a revision never published, right after a passing build on
  the same host, records no test results, says why, and leaves nothing of
  the earlier build in its place; no build log holds the worker's
  environment;
- a lab run answers within its wait limit for every host: `success`; `lost`
  for a host whose worker was killed mid-build, with its console kept, both
  for one whose worker stays away (not retried) and one whose worker came
  back (retried, and how the rerun ended); `offline` for the host never
  started; `timeout` for a host whose capture never ends, its build stopped;
  and it leaves no request waiting and nothing running;
- the nightly pruning removes the results past the horizon and keeps the
  rest, and Buildbot's janitor runs.

usage: lab_core_selftest.py LAB_DIR RUN_DIR PRIVATE_RUN_LOCK
Exits 77 (skipped) when Buildbot is not installed, except under CI (CI set).
"""

import os
import signal
import sys
import time

from lab_selftest import (NO_BUILD, NO_REPORT, buildbot_missing, check, check_row, checked_lab,
                          summary_of)
from master_api import FAILURE, SUCCESS, WARNINGS, MasterApi, wait_until
from processes import running_from
from scratch_lab import WEB_USER, ScratchLab, SimulatedHost

SKIPPED = 77
TIME_LIMIT_SECONDS = 200
REVISION = "selftest-core-1"
HOST_WAIT_MINUTES = 1
WAIT_TEXT = "1 min"
# The capture of a host to be lost never ends, so its worker dies mid-build.
STUCK = "grab:hang"
KEEP_DAYS = 30
DAY_SECONDS = 86400


def check_changes_need_a_login(lab):
    anonymous = MasterApi(lab.web_port)
    refusals = {
        "force": anonymous.try_control("forceschedulers/lab", "force", builderNames=["lab"],
                                       revision=""),
        "stop": anonymous.try_control("builds/1", "stop", reason="anyone"),
        "pause": anonymous.try_control(f"workers/{lab.hosts[0].name}", "pause",
                                       reason="anyone"),
    }
    for action, (status, answer) in refusals.items():
        check(status == 403, f"{action} without a login: HTTP {status}: {answer}")
    try:
        anonymous.get("workers")
        raise AssertionError("reading without a login is allowed though lab.toml closes it")
    except OSError as error:
        check(getattr(error, "code", None) == 403, f"reading without a login: {error}")
    for plugin in ("lab_health", "lab_workers"):
        try:
            anonymous.plugin(plugin)
            raise AssertionError(f"the page's {plugin} answers without a login")
        except OSError as error:
            check(getattr(error, "code", None) == 403, f"{plugin} without a login: {error}")
        check(isinstance(lab.api.plugin(plugin), dict), f"{plugin} refuses a login")
    try:
        MasterApi(lab.web_port).login(WEB_USER, lab.web_password + "x")
        raise AssertionError("a wrong password was accepted")
    except OSError as error:
        check(getattr(error, "code", None) == 401, f"a wrong password: {error}")
    print("access: force, stop, pause and reading without a login (also the page's plugins), "
          "and a wrong password, are refused")


def host_build(lab, host, revision, deadline):
    [build] = lab.api.wait_for_buildset(lab.api.force("host", host.name, revision), deadline)
    return build


def check_unpublished_revision_records_nothing(lab, deadline):
    host = lab.hosts[0]
    passed = host_build(lab, host, REVISION, deadline)
    check(passed["results"] == SUCCESS, f"{host.name}: {passed['state_string']}")
    failed = host_build(lab, host, "never-published", deadline)
    check(failed["results"] == FAILURE, f"{host.name} unpublished: {failed['state_string']}")
    sets = lab.api.get(f"builds/{failed['buildid']}/test_result_sets")["test_result_sets"]
    check(not sets, f"{host.name}: a build that ran no program recorded {sets}")
    step = lab.api.steps(failed["buildid"])["run program"]
    why = lab.api.step_logs(step["stepid"]).get("error", "")
    check("the program did not run" in step["state_string"]
          and "no program for revision never-published" in why,
          f"{host.name}: the step does not say why: {step['state_string']}, {why}")
    check(not os.path.exists(os.path.join(lab.master_dir, "results", host.name,
                                          str(failed["number"]))),
          f"{host.name}: the master holds results of a build that ran no program")
    left = [os.path.relpath(os.path.join(top, name), host.run_dir)
            for top, _, names in os.walk(host.run_dir) for name in names]
    check(not left, f"{host.name}: the earlier build's files are still there: {left}")
    check_environment_not_logged(lab, passed)
    print("evidence: a build for an unpublished revision records nothing and says why")


def check_environment_not_logged(lab, build):
    for step in lab.api.steps(build["buildid"]).values():
        for name, text in lab.api.step_logs(step["stepid"]).items():
            check(lab.worker_secret not in text and "SIMBOARD_HOST_DIR" not in text,
                  f"step {step['name']}, log {name} holds the worker's environment")


def console_sent(lab, host, lab_bsid):
    """The console the host's build in the lab run has sent so far ("" before)."""
    lab_builds = lab.api.builds_of(lab_bsid)
    if not lab_builds:
        return ""
    build = lab.api.triggered_builds(lab_builds[0]["buildid"]).get(host.name)
    step = lab.api.steps(build["buildid"]).get("run program") if build else None
    return lab.api.step_logs(step["stepid"]).get("stdio", "") if step else ""


def kill_worker_once_the_console_arrived(lab, host, lab_bsid, deadline):
    """Kills the host's worker in its stuck capture, once the master has the
    first test's start in the console (a worker sends its output every few
    seconds)."""
    wait_until(lambda: "[ RUN      ]" in console_sent(lab, host, lab_bsid), deadline,
               f"{host.name}'s console to reach the master")
    lab.kill_worker(host)


def check_lost_build_kept_its_console(lab, lab_build, host, builds_expected):
    host_builds = lab.api.get(f"builds/{lab_build['buildid']}/properties")["properties"][0]
    buildids = host_builds["host_builds"][0][host.name]["buildids"]
    check(len(buildids) == builds_expected, f"{host.name}: builds {buildids}")
    stdio = lab.api.step_logs(lab.api.steps(buildids[0])["run program"]["stepid"])["stdio"]
    check("[ RUN      ]" in stdio, f"{host.name}: the lost build's console is gone:\n{stdio}")


def check_lab_answers_for_every_host(lab, deadline):
    passing, lost, offline, back, stuck = lab.hosts
    started = time.monotonic()
    bsid = lab.api.force("lab", "lab", REVISION)
    kill_worker_once_the_console_arrived(lab, back, bsid, deadline)
    back.fault = ""
    lab.start_worker(back)
    kill_worker_once_the_console_arrived(lab, lost, bsid, deadline)
    [lab_build] = lab.api.wait_for_buildset(bsid, deadline)
    took = time.monotonic() - started
    check(took < HOST_WAIT_MINUTES * 60 + 15, f"the lab run answered after {took:.0f} s")
    check(lab_build["results"] == WARNINGS, f"lab build: {lab_build['state_string']}")
    summary = summary_of(lab, lab_build)
    went_away = "lost: the worker went away during build #1; "
    expected = {passing.name: "success", lost.name: went_away + f"not retried within {WAIT_TEXT}",
                offline.name: f"offline: the worker was not connected within {WAIT_TEXT}",
                back.name: went_away + "retried as build #2: success",
                stuck.name: f"timeout: build #1 still ran after {WAIT_TEXT}; stopped"}
    no_pair = {offline.name: NO_BUILD, lost.name: NO_REPORT}
    for host in lab.hosts:
        check_row(summary, host, expected[host.name], no_pair=no_pair.get(host.name))
    check(summary.startswith(f"revision {REVISION}: passed on every healthy host: {passing.name}; "
                             f"no answer from {lost.name}, {offline.name}, {back.name}, "
                             f"{stuck.name}\n"), summary)
    check_lost_build_kept_its_console(lab, lab_build, lost, 1)
    check_lost_build_kept_its_console(lab, lab_build, back, 2)
    stopped = lab.api.triggered_builds(lab_build["buildid"])[stuck.name]
    wait_until(lambda: lab.api.get(f"builds/{stopped['buildid']}")["builds"][0]["complete"],
               deadline, f"{stuck.name}'s stopped build to end")
    waiting = lab.api.get("buildrequests?complete=false")["buildrequests"]
    check(not waiting, f"requests left waiting after the lab run: {waiting}")
    for host in (lost, stuck):
        left = running_from(host.tool_dir) + running_from(host.run_dir)
        check(not left, f"{host.name}: left running after the lab run: {left}")
    print(f"answers: success, lost (retried or not), offline and timeout within {took:.0f} s, "
          "the lost builds' consoles kept")


def check_pruning(lab, deadline):
    results = os.path.join(lab.master_dir, "results", "bench-old")
    now = time.time()
    ages = {"1": KEEP_DAYS + 5, "2": KEEP_DAYS - 5}
    for number, days in ages.items():
        os.makedirs(os.path.join(results, number, "logs"))
        os.utime(os.path.join(results, number), (now - days * DAY_SECONDS,) * 2)
    for scheduler, builder in (("prune", "prune"), ("__Janitor_force", "__Janitor")):
        [build] = lab.api.wait_for_buildset(lab.api.force(scheduler, builder), deadline)
        check(build["results"] == SUCCESS, f"{builder}: {build['state_string']}")
    check(sorted(os.listdir(results)) == ["2"],
          f"pruning left {sorted(os.listdir(results))} of {sorted(ages)}")
    kept = os.path.join(lab.master_dir, "results", lab.hosts[0].name)
    check(os.listdir(kept), f"pruning removed today's results in {kept}")
    print(f"retention: results past {KEEP_DAYS} days pruned, the rest kept, the janitor ran")


def check_passwords_not_logged(lab):
    for name in os.listdir(lab.master_dir):
        if name.endswith(".log"):
            with open(os.path.join(lab.master_dir, name), encoding="utf-8",
                      errors="replace") as file:
                check(lab.web_password not in file.read(), f"{name} holds a web password")


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    if buildbot_missing():
        return SKIPPED
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("FAIL: stopped by SIGTERM"))
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    hosts = [SimulatedHost("core-host-1", tvg=41, r7=40),
             SimulatedHost("core-host-2", tvg=51, r7=50, fault=STUCK),
             SimulatedHost("core-host-3", tvg=61, r7=60, offline=True),
             SimulatedHost("core-host-4", tvg=71, r7=70, fault=STUCK),
             SimulatedHost("core-host-5", tvg=81, r7=80, fault=STUCK)]
    settings = (f"host_wait_minutes = {HOST_WAIT_MINUTES}\nkeep_days = {KEEP_DAYS}\n"
                "read_without_login = false\n")
    lab = ScratchLab(*(os.path.abspath(path) for path in argv[1:4]), hosts, settings)

    def checks():
        lab.start(REVISION, deadline)
        check_changes_need_a_login(lab)
        check_unpublished_revision_records_nothing(lab, deadline)
        check_lab_answers_for_every_host(lab, deadline)
        check_pruning(lab, deadline)
        check_passwords_not_logged(lab)

    return checked_lab(lab, checks)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
