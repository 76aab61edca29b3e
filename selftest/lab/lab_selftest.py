#!/usr/bin/env python3
"""Self-test of the lab's Buildbot configuration (lab/), for real: a master
and three workers on 127.0.0.1, each worker a simulated lab host with its own
tool directory and board pair, and the program of this build published to
the master. Through the master's REST API it checks that

- a lab run passes on every host, with each report and run log uploaded, the
  test results recorded and a summary that names every host's pair;
- a fault on one host fails that host's build only, and the summary says so;
- a build stopped during the capture ends the program by SIGTERM, leaves
  nothing running and no temporary directory, and shows as cancelled;
- two requests for one host at once run one after the other, and both pass.

With `postgresql` after the three paths, Buildbot's database is a
PostgreSQL cluster of the test's own (scratch_postgres.py) instead of
SQLite, and the test results are also counted in it directly.

Everything runs in a scratch directory that is removed at the end, with
every process of the lab, also when a check fails.

usage: lab_selftest.py LAB_DIR RUN_DIR PRIVATE_RUN_LOCK [postgresql]
Exits 77 (skipped) when Buildbot (or for `postgresql`, PostgreSQL 15) is not
installed, except under CI (CI set).
"""

import hashlib
import os
import re
import shutil
import signal
import sys
import time
import xml.etree.ElementTree as ElementTree

from master_api import CANCELLED, FAILURE, SUCCESS, wait_until
from processes import running_from
from scratch_lab import PROGRAM, ScratchLab, SimulatedHost
from scratch_postgres import ScratchPostgres, postgres_missing

SKIPPED = 77
# Every wait ends by then; with the lab's shutdown that stays within CTest's 300 s.
TIME_LIMIT_SECONDS = 180
REVISION = "selftest-1"
TESTS = ["TVGR7IntegrationTests.grab_tvgtest256", "TVGR7IntegrationTests.grab_stdmono14"]
# Buildbot's duration column is a 32-bit integer on a database server.
LARGEST_DURATION_NS = 2**31 - 1
# The health of a bench that no health check has seen.
UNKNOWN = "unknown"
# Why a row names the described pair.
NO_BUILD, NO_REPORT = "no build ran", "no report reached the master"
# What the run command writes beside the run logs: the tool directory's sha256s.
TOOL_HASHES = "tools.sha256"
# The board tools one passing run of the program invokes, in order; the
# player and the capture start at nearly the same moment, in either order.
ONE_RUN = ["./fwinfo", "./fwinfo", "./mkframes", "./tvgconf", "./grabconf", "./tvgplay", "./grab",
           "./mkframes", "./tvgconf", "./grabconf", "./tvgplay", "./grab"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def summary_of(lab, lab_build):
    step = lab.api.steps(lab_build["buildid"])["run every host"]
    return lab.api.step_logs(step["stepid"])["summary"]


def summary_rows(summary):
    """(board pair, health, verdict) of each host's row, by host name."""
    rows = {}
    for line in summary.split("\n\n")[1].splitlines()[1:]:
        host, *cells = re.split(r"\s{2,}", line.strip(), maxsplit=3)
        rows[host] = tuple(cells)
    return rows


def check_row(summary, host, verdict, health=UNKNOWN, no_pair=None):
    """That the host's row names its pair (the described one and `no_pair`,
    why the report named none), its health and the verdict."""
    pair = f"TVG {host.tvg} / R7 {host.r7}" + (f" (described; {no_pair})" if no_pair else "")
    row = summary_rows(summary).get(host.name)
    check(row == (pair, health, verdict),
          f"{host.name}'s row is not '{pair}  {health}  {verdict}':\n{summary}")


def run_lab(lab, deadline):
    """Runs the whole lab for REVISION; returns the lab build and the host
    builds it triggered, by host name."""
    bsid = lab.api.force("lab", "lab", REVISION)
    [lab_build] = lab.api.wait_for_buildset(bsid, deadline)
    hosts = lab.api.triggered_builds(lab_build["buildid"])
    check(sorted(hosts) == sorted(host.name for host in lab.hosts),
          f"the lab run triggered {sorted(hosts)}")
    return lab_build, hosts


def uploaded_files(lab, host, build):
    """The build's report and run logs as the master received them, after
    checking that they are exactly what the program wrote on the host."""
    results = os.path.join(lab.master_dir, "results", host.name, str(build["number"]))
    files = {}
    for relative in ["report.xml"] + [os.path.join("logs", name) for name in
                                      sorted(os.listdir(os.path.join(host.run_dir, "logs")))
                                      if name != TOOL_HASHES]:
        with open(os.path.join(host.run_dir, relative), "rb") as written:
            expected = written.read()
        path = os.path.join(results, relative)
        check(os.path.isfile(path), f"{host.name}: {relative} was not uploaded to {results}")
        with open(path, "rb") as uploaded:
            check(uploaded.read() == expected, f"{host.name}: uploaded {relative} differs")
        files[relative] = expected.decode()
    check(len(files) == 1 + len(TESTS), f"{host.name}: uploaded {sorted(files)}")
    return files


def check_recorded_logs(lab, host, build, files):
    """The report and each test's run log are logs of the step that ran the
    program, each run log under its test's name."""
    step = lab.api.steps(build["buildid"])["run program"]
    logs = lab.api.step_logs(step["stepid"])
    check(logs.get("report.xml", "").strip() == files["report.xml"].strip(),
          f"{host.name}: the report is not recorded as a log")
    for case in ElementTree.fromstring(files["report.xml"]).iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        run_log = {item.get("name"): item.get("value") for item in case.iter("property")}.get(
            "run_log")
        check(run_log is not None, f"{host.name}: {name} names no run_log in its report")
        expected = files[os.path.join("logs", os.path.basename(run_log))]
        check(logs.get(name, "").strip() == expected.strip(),
              f"{host.name}: the run log of {name} is not recorded under its name")


def check_durations(lab, host, build):
    """Each result's duration is the report's, or none where the column
    cannot hold it."""
    report = os.path.join(lab.master_dir, "results", host.name, str(build["number"]),
                          "report.xml")
    for case in ElementTree.parse(report).getroot().iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        reported = round(float(case.get("time")) * 1e9)
        expected = reported if reported <= LARGEST_DURATION_NS else None
        recorded = lab.api.test_result_rows(build["buildid"])[name]["duration_ns"]
        check(recorded == expected,
              f"{host.name}: {name} took {reported} ns, recorded as {recorded}")


def check_lab_run_passes(lab, deadline):
    lab_build, hosts = run_lab(lab, deadline)
    check(lab_build["results"] == SUCCESS, f"lab build: {lab_build['state_string']}")
    summary = summary_of(lab, lab_build)
    for host in lab.hosts:
        build = hosts[host.name]
        check(build["results"] == SUCCESS, f"{host.name}: {build['state_string']}")
        check_recorded_logs(lab, host, build, uploaded_files(lab, host, build))
        result_set, results = lab.api.test_results(build["buildid"])
        check(results == {test: "1" for test in TESTS}, f"{host.name}: test results {results}")
        check(result_set["complete"] and result_set["tests_passed"] == len(TESTS)
              and result_set["tests_failed"] == 0, f"{host.name}: result set {result_set}")
        check_durations(lab, host, build)
        check_row(summary, host, "success")
    check(summary.startswith(f"revision {REVISION}: passed on every healthy host: "
                             + ", ".join(host.name for host in lab.hosts) + "\n"), summary)
    print("lab run: all hosts passed, reports, run logs, test results and summary in place")


def run_lab_unplugged(lab, faulty, deadline):
    """A lab run with one host's cable unplugged, which must fail the lab build;
    the lab build and its host builds."""
    faulty.describe_boards(wired=False)
    try:
        lab_build, hosts = run_lab(lab, deadline)
    finally:
        faulty.describe_boards()
    check(lab_build["results"] == FAILURE, f"lab build with a fault: {lab_build['state_string']}")
    return lab_build, hosts


def check_program_kept(lab, hosts):
    """A second build of a program links the host's kept copy, named by its
    sha256, instead of downloading it again."""
    with open(os.path.join(lab.run_dir, PROGRAM), "rb") as file:
        sha256 = hashlib.sha256(file.read()).hexdigest()
    for host in lab.hosts:
        step = lab.api.steps(hosts[host.name]["buildid"])["run program"]
        check(step["state_string"].startswith(f"revision {REVISION}, kept on the host: "),
              f"{host.name}: the second build fetched its program again: {step['state_string']}")
        kept = os.listdir(os.path.join(host.worker_dir, host.name, "program-cache"))
        check(kept == [sha256], f"{host.name}: keeps {kept}, not the program's sha256 {sha256}")
    print("fetch: a second build of a program uses the copy each host keeps by its sha256")


def check_fault_fails_one_host(lab, deadline):
    faulty = lab.hosts[1]
    lab_build, hosts = run_lab_unplugged(lab, faulty, deadline)
    check_program_kept(lab, hosts)
    for host in lab.hosts:
        expected = FAILURE if host is faulty else SUCCESS
        check(hosts[host.name]["results"] == expected,
              f"{host.name}: {hosts[host.name]['state_string']}")
    result_set, results = lab.api.test_results(hosts[faulty.name]["buildid"])
    check(results == {test: "0" for test in TESTS}, f"{faulty.name}: test results {results}")
    summary = summary_of(lab, lab_build)
    check_row(summary, faulty, "failure: " + ", ".join(TESTS))
    others = ", ".join(host.name for host in lab.hosts if host is not faulty)
    check(summary.startswith(f"revision {REVISION}: regression on {faulty.name}; passed on "
                             f"{others}\n"), summary)
    print(f"fault: only {faulty.name} failed, and the summary names it (without a health "
          "check, as a regression)")


def start_capture_then_stop(lab, host, bsid, grabs_before, deadline):
    """Waits until the host's build runs the capture, then stops the build."""
    def capturing():
        grabs = [argv for argv in host.journal() if argv[0] == "./grab"]
        return len(grabs) > grabs_before and lab.api.builds_of(bsid)
    wait_until(capturing, deadline, f"{host.name}'s build to start the capture")
    [build] = lab.api.builds_of(bsid)
    lab.api.stop(build["buildid"])


def check_stopped_build(lab, host, build):
    check(build["results"] == CANCELLED, f"{host.name} stopped: {build['state_string']}")
    step = lab.api.steps(build["buildid"])["run program"]
    stdio = lab.api.step_logs(step["stepid"])["stdio"]
    check("process killed by signal 15" in stdio,
          f"{host.name}: the program did not end by SIGTERM:\n{stdio[-2000:]}")
    left = running_from(host.tool_dir) + running_from(host.run_dir)
    check(not left, f"{host.name}: left running after the stop: {left}")
    temporary = os.listdir(os.path.join(host.run_dir, "tmp"))
    check(not temporary, f"{host.name}: temporary directories left: {temporary}")
    # The report still reached Buildbot: the interrupted test and the tests
    # after it are recorded as such, none as failed.
    verdict_set, results = lab.api.test_results(build["buildid"])
    verdicts = [results[test] for test in TESTS if results.get(test) != "1"]
    check(verdicts and verdicts[0] == "interrupted" and set(verdicts[1:]) <= {"skipped"}
          and verdict_set["tests_failed"] == 0,
          f"{host.name}: the stop is not recorded as an interruption: {results}, {verdict_set}")


def normalized(tools):
    """Tool names with each adjacent player and capture start as one item."""
    items, index = [], 0
    while index < len(tools):
        if set(tools[index:index + 2]) == {"./tvgplay", "./grab"}:
            items.append("player+capture")
            index += 2
        else:
            items.append(tools[index])
            index += 1
    return items


def check_locked_runs(lab, host, bsids, journal_before, deadline):
    first, second = sorted((build for bsid in bsids
                            for build in lab.api.wait_for_buildset(bsid, deadline)),
                           key=lambda build: build["number"])
    for build in (first, second):
        check(build["results"] == SUCCESS, f"{host.name} twice: {build['state_string']}")
    second_run = lab.api.steps(second["buildid"])["run program"]
    check(second_run["started_at"] >= first["complete_at"],
          f"{host.name}: the second build ran the program before the first build ended")
    tools = [argv[0] for argv in host.journal()[journal_before:]]
    check(normalized(tools) == normalized(ONE_RUN * 2),
          f"{host.name}: the two runs' tool invocations interleave: {tools}")


def check_stop_and_lock(lab, deadline):
    stopped, locked = lab.hosts[0], lab.hosts[2]
    journal_before = len(locked.journal())
    locked_sets = [lab.api.force("host", locked.name) for _ in range(2)]
    grabs_before = sum(argv[0] == "./grab" for argv in stopped.journal())
    stop_set = lab.api.force("host", stopped.name)
    start_capture_then_stop(lab, stopped, stop_set, grabs_before, deadline)
    [build] = lab.api.wait_for_buildset(stop_set, deadline)
    check_stopped_build(lab, stopped, build)
    print(f"stop: {stopped.name}'s program ended by SIGTERM, nothing left, build cancelled")
    check_locked_runs(lab, locked, locked_sets, journal_before, deadline)
    print(f"lock: two requests for {locked.name} ran one after the other and passed")


def buildbot_missing():
    missing = [tool for tool in ("buildbot", "buildbot-worker") if shutil.which(tool) is None]
    if not missing:
        return False
    message = (f"{' and '.join(missing)} not installed: "
               "apt-get install buildbot buildbot-worker")
    if os.environ.get("CI"):
        sys.exit(f"FAIL: {message} (.ci/run installs them)")
    print(f"SKIP: {message}")
    return True


def lab_test_deadline(argv, usage, seconds, *also_needed):
    """The start of a scratch lab's test script: its three arguments, Buildbot
    and what else it needs (each a check that is true for a skip), and a
    SIGTERM that still closes the lab. The deadline of its waits, or None for
    a skip."""
    if len(argv) != 4:
        sys.exit(usage)
    if buildbot_missing() or any(missing() for missing in also_needed):
        return None
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("FAIL: stopped by SIGTERM"))
    return time.monotonic() + seconds


def checked_lab(lab, checks):
    """Runs the checks against the lab, then closes it; the exit status is 1 when
    a check failed or the lab left a process or its directory behind."""
    failures = []
    try:
        checks()
    except AssertionError as error:
        failures.append(f"{error}\n--- master log, last lines:\n{lab.master_log_tail()}")
    finally:
        killed = lab.close()
    if killed and not failures:
        failures.append(f"still running when the lab was closed: {killed}")
    if os.path.exists(lab.root) or running_from(lab.root):
        failures.append(f"{lab.root} or a process in it is left")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


def check_results_in_the_database(lab, database):
    """The test results the REST API showed are rows of the server's database."""
    shown = sum(len(lab.api.test_result_rows(build["buildid"]))
                for build in lab.api.get("builds")["builds"])
    [stored] = database.query("select count(*) from test_results")
    check(shown and int(stored) == shown,
          f"the REST API shows {shown} test results, the database holds {stored}")
    unhandled = lab.master_log_tail(lines=100000).count("Unhandled Error")
    check(not unhandled, f"the master logged {unhandled} unhandled errors")
    print(f"database: the {shown} test results are rows of the PostgreSQL server's database")


def skipped_for(missing):
    """True (a skip) when something the test needs is `missing` (why, or
    None); under CI, where .ci/run installs it, a failure instead."""
    if missing is None:
        return False
    if os.environ.get("CI"):
        sys.exit(f"FAIL: {missing} (.ci/run installs what the lab tests need)")
    print(f"SKIP: {missing}")
    return True


def main(argv):
    if len(argv) not in (4, 5) or argv[4:] not in ([], ["postgresql"]):
        sys.exit(__doc__)
    on_postgres = argv[4:] == ["postgresql"]
    if buildbot_missing() or (on_postgres and skipped_for(postgres_missing())):
        return SKIPPED
    # A SIGTERM (kill, a CI job's cancel) still closes the lab.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("FAIL: stopped by SIGTERM"))
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    hosts = [SimulatedHost("lab-host-1", tvg=11, r7=10), SimulatedHost("lab-host-2", tvg=21, r7=20),
             SimulatedHost("lab-host-3", tvg=31, r7=30)]
    database = ScratchPostgres() if on_postgres else None
    lab = ScratchLab(*(os.path.abspath(path) for path in argv[1:4]), hosts,
                     database=database.url if database else None)

    def checks():
        if database:
            database.start()
        lab.start(REVISION, deadline)
        check_lab_run_passes(lab, deadline)
        check_fault_fails_one_host(lab, deadline)
        check_stop_and_lock(lab, deadline)
        if database:
            check_results_in_the_database(lab, database)

    try:
        return checked_lab(lab, checks)
    finally:
        if database:
            database.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
