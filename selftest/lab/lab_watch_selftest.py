#!/usr/bin/env python3
"""Self-test of what tells a lab admin about the lab (lab/), for real: a
master and two simulated lab hosts on 127.0.0.1 with a mail relay and a push
listener of the test's own on 127.0.0.1. It checks that

- a lab run that did not pass is mailed and pushed, each message holding the
  run's summary and links to the failing host's logs, links that lead to
  those logs;
- a lab run that passed is pushed (`every_run = true`) and not mailed (the
  default: only runs that did not pass);
- the lab page, opened in headless chromium, shows the grid of hosts and lab
  runs, each worker's state, and a log inline.

usage: lab_watch_selftest.py LAB_DIR RUN_DIR PRIVATE_RUN_LOCK
Exits 77 (skipped) when Buildbot or chromium is not installed, except under CI (CI set).
"""

import html
import os
import re
import sys
import time
import urllib.parse

from lab_page_check import chromium_missing, page_document, table_row, text_of
from background_server import serving
from lab_selftest import (REVISION, SKIPPED, TESTS, check, checked_lab, lab_test_deadline,
                          run_lab, run_lab_unplugged, summary_of)
from master_api import SUCCESS, wait_until
from push_listener import PushListener, push_table
from scratch_lab import ScratchLab, SimulatedHost
from smtp_sink import SmtpSink

TIME_LIMIT_SECONDS = 150
RECIPIENT = "lab-admins@lab.test"
# The messages go out when the lab build has ended; they may take a moment.
MESSAGE_SECONDS = 20


def log_behind(lab, url):
    """The text of the log that a message's link leads to."""
    route = urllib.parse.urlsplit(url).fragment
    check(route.startswith("builders/") and "/logs/" in route, f"not a log link: {url}")
    log = lab.api.one(route, "logs")
    return lab.api.raw(f"logs/{log['logid']}/raw")


def check_log_links(lab, links, host, build):
    names = [name for name, _ in links]
    check("run program / stdio" in names and "run program / report.xml" in names,
          f"{host.name}: the message lacks links to its console and report: {names}")
    console = lab.api.step_logs(lab.api.steps(build["buildid"])["run program"]["stepid"])["stdio"]
    for name, url in links:
        text = log_behind(lab, url)
        check(text, f"{host.name}: the link '{name}' leads to an empty log")
        if name == "run program / stdio":
            check(text == console,
                  f"{host.name}: '{name}' does not lead to the build's console")


def wait_for(inbox, count, deadline, what):
    wait_until(lambda: len(inbox.items()) >= count, min(deadline, time.monotonic()
                                                        + MESSAGE_SECONDS), what)
    return inbox.items()[count - 1]


def check_failed_run_is_told(lab, sink, listener, deadline):
    faulty = lab.hosts[1]
    lab_build, hosts = run_lab_unplugged(lab, faulty, deadline)
    summary = summary_of(lab, lab_build)
    build = hosts[faulty.name]
    recipients, mail = wait_for(sink.inbox, 1, deadline, "the mail of the failed lab run")
    check(recipients == [RECIPIENT], f"mailed to {recipients}")
    check(summary.splitlines()[0] in mail["Subject"], f"mail subject: {mail['Subject']}")
    text = mail.get_content().replace("\r\n", "\n")
    check(summary in text, f"the mail lacks the summary:\n{text!r}\n{summary!r}")
    mailed_links = [tuple(line.strip().split(": ", 1)) for line in text.splitlines()
                    if line.startswith("  ")]
    check_log_links(lab, mailed_links, faulty, build)
    check(f"{faulty.name} #{build['number']}" in text and lab.hosts[0].name + " #" not in text,
          f"the mail does not link the failing host's build, and only that:\n{text}")
    _, push = wait_for(listener.inbox, 1, deadline, "the push of the failed lab run")
    check((push["result"], push["summary"]) == ("failure", summary), f"pushed {push}")
    [pushed] = push["failing_host_builds"]
    check((pushed["host"], pushed["number"]) == (faulty.name, build["number"]),
          f"pushed failing host builds: {push['failing_host_builds']}")
    check_log_links(lab, [(item["name"], item["url"]) for item in pushed["logs"]], faulty, build)
    print(f"reporters: the failed run was mailed and pushed with links to {faulty.name}'s logs")


def check_passed_run_is_pushed_only(lab, sink, listener, deadline):
    lab_build, _ = run_lab(lab, deadline)
    check(lab_build["results"] == SUCCESS, f"lab build: {lab_build['state_string']}")
    _, push = wait_for(listener.inbox, 2, deadline, "the push of the passed lab run")
    check(push["result"] == "success" and not push["failing_host_builds"], f"pushed {push}")
    time.sleep(2)
    check(len(sink.inbox.items()) == 1, "a lab run that passed was mailed")
    print("reporters: the passed run was pushed and not mailed")


def stop_worker(lab, host, deadline):
    lab.kill_worker(host)
    wait_until(lambda: not lab.api.one(f"workers?name={host.name}", "workers")["connected_to"],
               deadline, f"{host.name}'s worker to go offline")


def check_page_overview(lab, deadline):
    """After the failed run and the passed one: the grid, the worker states,
    and both tests flaky at the revision (failed on one host, then passed)."""
    connected, offline = lab.hosts
    stop_worker(lab, offline, deadline)
    document = page_document(lab, "")
    check('id="grid"' in document, f"no grid on the page:\n{text_of(document)}")
    grid = re.search(r'<table id="grid">.*?</table>', document, re.DOTALL)[0]
    header = text_of(grid.split("</thead>")[0])
    check(re.search(r"lab #2 .*lab #1 ", header), f"grid header: {header}")
    check(table_row(grid, offline.name) == f"{offline.name} success #2 failure #1",
          f"grid row: {table_row(grid, offline.name)}")
    check(table_row(grid, connected.name) == f"{connected.name} success #2 success #1",
          f"grid row: {table_row(grid, connected.name)}")
    workers = document.split('id="grid"')[0]
    for host, state in ((connected, "connected since "), (offline, "offline since ")):
        check(table_row(workers, host.name).startswith(f"{host.name} {state}"),
              f"worker row: {table_row(workers, host.name)}")
    flaky = text_of(document.split('id="grid"')[1])
    for test in TESTS:
        check(f"{test} (flaky) {REVISION}" in flaky, f"{test} is not marked flaky:\n{flaky}")
    print("page: grid of hosts and lab runs, worker states and flaky tests shown")


def check_page_shows_log(lab):
    host = lab.hosts[1]
    builderid = builder_ids(lab)[host.name]
    build = lab.api.one(f"builders/{builderid}/builds/1", "builds")
    step = lab.api.steps(build["buildid"])["run program"]
    console = lab.api.step_logs(step["stepid"])["stdio"]
    address = f"#builders/{builderid}/builds/1/steps/{step['number']}/logs/stdio"
    document = page_document(lab, address)
    shown = re.search(r'<pre id="log">(.*?)</pre>', document, re.DOTALL)
    check(shown and html.unescape(shown[1]).strip() == console.strip(),
          f"the console of {host.name} #1 is not shown inline:\n{document[-2000:]}")
    print(f"page: {host.name} #1's console shown inline as plain text")


def builder_ids(lab):
    return {item["name"]: item["builderid"] for item in lab.api.get("builders")["builders"]}


def check_page_links_lab_run_and_history(lab):
    """The failed lab run's page: its summary, and a link to each of its host
    builds; the failing host's history: both builds, the failed tests flaky."""
    ids = builder_ids(lab)
    document = page_document(lab, f"#builders/{ids['lab']}/builds/1")
    lab_build = lab.api.one(f"builders/{ids['lab']}/builds/1", "builds")
    summary = html.escape(summary_of(lab, lab_build), quote=False)
    check(f"<pre>{summary}</pre>" in document, f"lab #1's summary is not shown:\n{document}")
    for host in lab.hosts:
        check(f'href="#builders/{ids[host.name]}/builds/1">{host.name} #1</a>' in document,
              f"lab #1's page does not link {host.name} #1:\n{text_of(document)}")
    host = lab.hosts[1]
    history = text_of(page_document(lab, f"#builders/{ids[host.name]}"))
    failed = ", ".join(f"{test} (flaky)" for test in TESTS)
    check(re.search(rf"{host.name} #2 .* {REVISION} success .*{host.name} #1 .* {REVISION} "
                    rf"failure .*{re.escape(failed)}", history),
          f"{host.name}'s history does not show both builds, the failed tests flaky:\n{history}")
    print(f"page: lab #1 shows its summary and links its host builds; {host.name}'s history")


def check_lab_page(lab, deadline):
    check_page_links_lab_run_and_history(lab)
    check_page_overview(lab, deadline)
    check_page_shows_log(lab)


def main(argv):
    deadline = lab_test_deadline(argv, __doc__, TIME_LIMIT_SECONDS, chromium_missing)
    if deadline is None:
        return SKIPPED
    hosts = [SimulatedHost("lab-host-a", tvg=41, r7=40), SimulatedHost("lab-host-b", tvg=51, r7=50)]
    with serving(SmtpSink()) as sink, serving(PushListener()) as listener:
        mail = (f"\n[mail]\nrelay = \"127.0.0.1\"\nport = {sink.port}\n"
                f"from = \"lab@lab.test\"\nto = [\"{RECIPIENT}\"]\n")
        lab = ScratchLab(*(os.path.abspath(path) for path in argv[1:4]), hosts,
                         tables=mail + push_table(listener.url))

        def checks():
            lab.start(REVISION, deadline)
            check_failed_run_is_told(lab, sink, listener, deadline)
            check_passed_run_is_pushed_only(lab, sink, listener, deadline)
            check_lab_page(lab, deadline)

        return checked_lab(lab, checks)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
