#!/usr/bin/env python3
"""Self-test of the lab's bench health and its verdict about a revision, for
real: a master and four simulated lab hosts on 127.0.0.1 with a known-good
revision published for the health checks, and a push listener of the test's
own. Lab run by lab run, it checks that

- new benches get a health check first and turn good; one whose simulated
  firmware differs from the others' is flagged in the summary;
- a pulled cable on one host fails its lab build, its health check fails too:
  `bench fault on HOST`, the host turns bad, the push says so, and its
  earlier result is flagged suspect; the next lab run skips it (its row says
  since when and why) and passes on the rest;
- a revision that fails on every healthy host whose health checks pass is a
  `regression` on every healthy host, and one that fails on one host only a
  `regression` on that host;
- with `rerun_failures = 1` (the description reread), a failure on the first
  attempt only is `flaky` on that host;
- a bench put into maintenance needs a login (refused without, named with
  the user and the reason with one), and too few healthy hosts left make the
  run `inconclusive`; benches whose boards changed (a new simulator, the pair
  of another host) turn unknown and get a health check in that run;
- a lab run of a revision never published has a row for every host, naming
  why;
- the lab page, in headless chromium, shows each bench's health, the
  inventory with the drift and the change, the verdicts over the grid, and
  fits ten lab runs into 1400 px; a host's history lists its health
  changes, a board pair's history follows it to another host, and a log
  that the janitor pruned says so.

usage: lab_health_selftest.py LAB_DIR RUN_DIR PRIVATE_RUN_LOCK
Exits 77 (skipped) when Buildbot or chromium is not installed, except under CI (CI set).
"""

import os
import re
import sys

from background_server import serving
from lab_page_check import BrowserPage, chromium_missing, table_row, text_of
from lab_selftest import (SKIPPED, TESTS, check, check_row, checked_lab, lab_test_deadline,
                          summary_of, summary_rows)
from master_api import FAILURE, SUCCESS, WARNINGS, MasterApi, wait_until
from push_listener import PushListener, push_table
from scratch_lab import PROGRAM, ScratchLab, SimulatedHost

TIME_LIMIT_SECONDS = 480
KNOWN_GOOD = "known-good"
# The revision under test, named like a commit so that the page must shorten it.
CANDIDATE = "4f1c9e2b7a3d5f6e8091a2b3c4d5e6f708192a3b"
FAILED_SET_UP = "failure: " + ", ".join(TESTS)
# Wrappers of this build's program, published as revisions with faults of their own.
FAILS_EVERYWHERE = "SIMBOARD_FAULT=tvgconf:exit=3 exec {program} \"$@\""
FAILS_ON = ('case "$SIMBOARD_HOST_DIR" in */{host}/*) export SIMBOARD_FAULT=tvgconf:exit=3;; esac\n'
            'exec {program} "$@"')
# {marker}: a file the first run leaves in the host's board state.
FAILS_ONCE_ON = ('case "$SIMBOARD_HOST_DIR" in */{host}/*)\n'
                 '  if [ ! -e "$SIMBOARD_HOST_DIR/{marker}" ]; then\n'
                 '    : >"$SIMBOARD_HOST_DIR/{marker}"; export SIMBOARD_FAULT=tvgconf:exit=3\n'
                 '  fi;; esac\nexec {program} "$@"')
SETTINGS = f'health_revision = "{KNOWN_GOOD}"\nmin_healthy_hosts = 3\nhost_wait_minutes = 2\n'
GRID_WIDTH_PX = 1400


def publish_wrapper(lab, revision, script, **values):
    path = os.path.join(lab.root, revision)
    with open(path, "w", encoding="utf-8") as file:
        file.write("#!/bin/sh\n" + script.format(
            program=os.path.join(lab.run_dir, PROGRAM), **values) + "\n")
    os.chmod(path, 0o755)
    lab.publish(revision, path)


def lab_run(lab, revision, deadline, expected_result):
    """The summary of a lab run of `revision`, and its last host build of each host."""
    [lab_build] = lab.api.wait_for_buildset(lab.api.force("lab", "lab", revision), deadline)
    host_builds = lab.api.triggered_builds(lab_build["buildid"])
    check(lab_build["results"] == expected_result,
          f"lab build: {lab_build['state_string']}\n{summary_of(lab, lab_build)}")
    return summary_of(lab, lab_build), host_builds


def check_headline(summary, revision, verdict):
    check(summary.splitlines()[0] == f"revision {revision}: {verdict}",
          f"the verdict is not '{verdict}':\n{summary}")


def check_new_benches_are_checked_first(lab, deadline):
    summary, _ = lab_run(lab, CANDIDATE, deadline, SUCCESS)
    names = [host.name for host in lab.hosts]
    check_headline(summary, CANDIDATE, "passed on every healthy host: " + ", ".join(names))
    for host in lab.hosts:
        check_row(summary, host, "success", health="good")
        purposes = [build["properties"]["lab_purpose"][0] for build in lab.api.get(
            f"builders/{host.name}/builds?property=lab_purpose")["builds"]]
        check(purposes == ["health check", "lab build"], f"{host.name}'s builds: {purposes}")
    drifted = lab.hosts[2]
    check(f"  {drifted.name}: TVG firmware version 2.6.0 (most benches: 2.5.1)" in summary,
          f"the summary does not flag {drifted.name}'s firmware:\n{summary}")
    print("health: new benches checked first and good; a firmware that differs is flagged")


def check_pulled_cable_is_a_bench_fault(lab, listener, deadline):
    faulty = lab.hosts[1]
    rest = [host.name for host in lab.hosts if host is not faulty]
    faulty.describe_boards(wired=False)
    try:
        summary, builds = lab_run(lab, CANDIDATE, deadline, WARNINGS)
    finally:
        faulty.describe_boards()
    check_headline(summary, CANDIDATE, f"bench fault on {faulty.name}; passed on {', '.join(rest)}")
    check_row(summary, faulty, f"bench fault: {FAILED_SET_UP}; health check #4 at revision "
                               f"{KNOWN_GOOD} failed too ({', '.join(TESTS)})", health="bad")
    _, push = wait_until_pushed(listener, 2, deadline)
    check((push["verdict"], push["headline"]) == ("bench fault", summary.splitlines()[0]),
          f"the push does not tell the bench fault: {push}")
    earlier = lab.api.one(f"builders/{faulty.name}/builds/2?property=suspect", "builds")
    check("bad since" in earlier["properties"].get("suspect", [""])[0],
          f"{faulty.name}'s earlier result is not flagged suspect: {earlier['properties']}")
    summary, builds = lab_run(lab, CANDIDATE, deadline, SUCCESS)
    check(faulty.name not in builds, f"{faulty.name} got a build though bad: {builds}")
    check_headline(summary, CANDIDATE, f"passed on every healthy host: {', '.join(rest)}; "
                                       f"out of service: {faulty.name}")
    row = lab_summary_row(summary, faulty)
    check(row[1] == "bad" and row[2].startswith("not run: bad since ")
          and row[2].endswith(f"health check #4 at revision {KNOWN_GOOD} failed "
                              f"({', '.join(TESTS)})"), f"{faulty.name}'s row: {row}")
    print(f"health: a pulled cable is a bench fault on {faulty.name}, pushed; the next run "
          "skips it")


def lab_summary_row(summary, host):
    return summary_rows(summary)[host.name]


def wait_until_pushed(listener, count, deadline):
    wait_until(lambda: len(listener.inbox.items()) >= count, deadline, f"push #{count}")
    return listener.inbox.items()[count - 1]


def check_regressions(lab, deadline):
    healthy = [host for host in lab.hosts if host is not lab.hosts[1]]
    publish_wrapper(lab, "fails-everywhere", FAILS_EVERYWHERE)
    summary, _ = lab_run(lab, "fails-everywhere", deadline, FAILURE)
    check_headline(summary, "fails-everywhere", "regression on every healthy host: "
                   + ", ".join(host.name for host in healthy)
                   + f"; out of service: {lab.hosts[1].name}")
    for host in healthy:
        row = lab_summary_row(summary, host)
        check(row[1] == "good" and row[2].startswith(f"regression: {FAILED_SET_UP}; health check #")
              and row[2].endswith(f" at revision {KNOWN_GOOD} passed"), f"{host.name}'s row: {row}")
    picky = healthy[-1]
    publish_wrapper(lab, "fails-on-one", FAILS_ON, host=picky.name)
    summary, _ = lab_run(lab, "fails-on-one", deadline, FAILURE)
    check_headline(summary, "fails-on-one", f"regression on {picky.name}; passed on "
                   f"{', '.join(host.name for host in healthy[:-1])}; out of service: "
                   f"{lab.hosts[1].name}")
    print(f"verdicts: a regression on every healthy host, and one on {picky.name} alone")


def check_flaky(lab, deadline):
    lab.reconfigure(SETTINGS + "rerun_failures = 1\n", deadline)
    flaky = lab.hosts[0]
    publish_wrapper(lab, "fails-once", FAILS_ONCE_ON, host=flaky.name, marker="flaked")
    summary, _ = lab_run(lab, "fails-once", deadline, WARNINGS)
    rest = [host.name for host in lab.hosts[2:]]
    check_headline(summary, "fails-once", f"flaky on {flaky.name}; passed on {', '.join(rest)}; "
                                          f"out of service: {lab.hosts[1].name}")
    row = lab_summary_row(summary, flaky)
    check(row[2].startswith("flaky: build #") and row[2].endswith(" passed"),
          f"{flaky.name}'s row: {row}")
    print(f"verdicts: a failure on the first attempt only is flaky on {flaky.name}")


def check_maintenance_and_inconclusive(lab, deadline):
    kept = lab.hosts[3]
    status, answer = MasterApi(lab.web_port).set_health(kept.name, "maintenance", "anyone")
    check(status == 403, f"maintenance without a login: HTTP {status}: {answer}")
    status, answer = lab.api.set_health(kept.name, "maintenance", "new cable")
    check(status == 200, f"maintenance with a login: HTTP {status}: {answer}")
    [build] = lab.api.wait_for_buildset(answer["result"][0], deadline)
    check(build["results"] == SUCCESS, f"set health: {build['state_string']}")
    # lab-host-1's boards move to lab-host-3, and lab-host-1 gets a new simulator.
    moved, target = lab.hosts[0], lab.hosts[2]
    old_serial = f"69{moved.tvg:05d}"
    moved.tvg_serial = "6999999"
    target.tvg_serial, target.r7_serial = old_serial, f"73{moved.r7:05d}"
    for host in (moved, target):
        host.describe_boards()
    summary, builds = lab_run(lab, CANDIDATE, deadline, FAILURE)
    check(kept.name not in builds, f"{kept.name} got a build in maintenance")
    check_headline(summary, CANDIDATE, f"inconclusive: 2 healthy hosts answered, 3 needed; passed "
                   f"on {moved.name}, {lab.hosts[2].name}; out of service: {lab.hosts[1].name}, "
                   f"{kept.name}")
    row = lab_summary_row(summary, kept)
    check(row[1] == "maintenance" and row[2].startswith("not run: maintenance since ")
          and row[2].endswith(" by lab-admin: new cable"), f"{kept.name}'s row: {row}")
    changed = [(moved, f"TVG serial number {old_serial} -> 6999999"),
               (target, f"R7 serial number 73{target.r7:05d} -> 73{moved.r7:05d}, "
                        f"TVG serial number 69{target.tvg:05d} -> {old_serial}")]
    for host, change in changed:
        row = lab_summary_row(summary, host)
        check(row[1] == "good" and row[2].startswith("success; identity changed since build #")
              and row[2].endswith(f": {change}"), f"{host.name}'s row: {row}")
        purposes = [build["properties"]["lab_purpose"][0] for build in lab.api.get(
            f"builders/{host.name}/builds?property=lab_purpose&order=-number&limit=2")["builds"]]
        check(purposes == ["health check", "lab build"], f"{host.name}'s last builds: {purposes}")
    print("health: maintenance needs a login and is named; too few healthy hosts are "
          "inconclusive; boards that moved get their benches checked")


def check_unpublished_revision(lab, deadline):
    for _ in range(3):
        summary, builds = lab_run(lab, "never-published", deadline, FAILURE)
    check(not builds, f"an unpublished revision ran: {builds}")
    check(summary.splitlines()[0].startswith("revision never-published: inconclusive: no program "
                                             "for revision never-published"), summary)
    for host in lab.hosts:
        row = lab_summary_row(summary, host)
        check(row[2].startswith("not run: no program for revision never-published"),
              f"{host.name}'s row: {row}")
    print("an unpublished revision: a row for every host, naming why")


def check_page(lab, deadline):
    with BrowserPage(lab, GRID_WIDTH_PX) as page:
        document = page.document("")
        hosts = document.split('id="grid"')[0]
        for host, state in ((lab.hosts[1], "bad since "), (lab.hosts[3], "maintenance since "),
                            (lab.hosts[0], "good since ")):
            check(state in table_row(hosts, host.name),
                  f"the page does not show {host.name} {state}: {table_row(hosts, host.name)}")
        inventory = text_of(document.split('id="inventory"')[1].split("</table>")[0])
        check("2.6.0 (most benches: 2.5.1)" in inventory and "(changed since #" in inventory,
              f"the inventory flags no drift and no change:\n{inventory}")
        grid = text_of(document.split('id="grid"')[1].split("</table>")[0])
        for word in ("inconclusive", "flaky", "regression", "bench fault", "passed"):
            check(word in grid, f"the grid does not show the verdict '{word}':\n{grid}")
        check(CANDIDATE not in grid and CANDIDATE[:8] in grid, f"revisions not shortened:\n{grid}")
        check("not run: bad" in grid, f"the grid does not say why a host was not run:\n{grid}")
        grid_right = page.evaluate("document.getElementById('grid').getBoundingClientRect().right")
        width = page.evaluate("document.documentElement.scrollWidth")
        columns = page.evaluate("document.querySelector('#grid thead tr').cells.length")
        check(columns == 11 and grid_right <= GRID_WIDTH_PX and width <= GRID_WIDTH_PX,
              f"the grid of {columns} columns ends at {grid_right} px, the page is {width} px")
        check_histories(lab, page)
    print(f"page: health, inventory with drift, verdicts and a grid of 10 runs within "
          f"{grid_right:.0f} px")


def check_histories(lab, page):
    """The bad host's history lists its health changes; the pair that moved
    from lab-host-1 to lab-host-3 has one history across both."""
    ids = {item["name"]: item["builderid"] for item in lab.api.get("builders")["builders"]}
    bad = lab.hosts[1]
    history = text_of(page.document(f"#builders/{ids[bad.name]}").split("Health changes")[1])
    check(re.search(r"bad since .*: health check #4 .* suspect since .*: lab build #3 ", history),
          f"{bad.name}'s history does not list its health changes:\n{history}")
    moved, target = lab.hosts[0], lab.hosts[2]
    pair = text_of(page.document(f"#pairs/{target.tvg_serial}/{target.r7_serial}"))
    check(re.search(rf"{target.name} #\d+ .*{moved.name} #\d+ ", pair)
          and f"{moved.name} #1 " in pair and lab.hosts[3].name not in pair,
          f"the pair's history does not follow it from {moved.name} to {target.name}:\n{pair}")


def check_pruned_log(lab, deadline):
    """A log that the janitor pruned says so on the page."""
    lab.reconfigure(SETTINGS + "keep_days = 0.00001\n", deadline)
    [build] = lab.api.wait_for_buildset(lab.api.force("__Janitor_force", "__Janitor"), deadline)
    check(build["results"] == SUCCESS, f"janitor: {build['state_string']}")
    ids = {item["name"]: item["builderid"] for item in lab.api.get("builders")["builders"]}
    host = lab.hosts[0]
    step = lab.api.steps(lab.api.one(f"builders/{host.name}/builds/1", "builds")["buildid"])
    with BrowserPage(lab) as page:
        document = page.document(f"#builders/{ids[host.name]}/builds/1/steps/"
                                 f"{step['run program']['number']}/logs/stdio")
    check("This log was pruned" in text_of(document),
          f"a pruned log does not say so:\n{text_of(document)}")
    print("page: a pruned log says it was pruned")


def main(argv):
    deadline = lab_test_deadline(argv, __doc__, TIME_LIMIT_SECONDS, chromium_missing)
    if deadline is None:
        return SKIPPED
    hosts = [SimulatedHost(f"lab-host-{index}", tvg=10 * index + 1, r7=10 * index)
             for index in range(1, 5)]
    hosts[2].tvg_firmware = "2.6.0"
    with serving(PushListener()) as listener:
        lab = ScratchLab(*(os.path.abspath(path) for path in argv[1:4]), hosts, SETTINGS,
                         tables=push_table(listener.url))

        def checks():
            lab.start(KNOWN_GOOD, deadline)
            lab.publish(CANDIDATE, os.path.join(lab.run_dir, PROGRAM))
            check_new_benches_are_checked_first(lab, deadline)
            check_pulled_cable_is_a_bench_fault(lab, listener, deadline)
            check_regressions(lab, deadline)
            check_flaky(lab, deadline)
            check_maintenance_and_inconclusive(lab, deadline)
            check_unpublished_revision(lab, deadline)
            check_page(lab, deadline)
            check_pruned_log(lab, deadline)

        return checked_lab(lab, checks)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
