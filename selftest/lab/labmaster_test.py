"""Unit tests of the parts of lab/labmaster that need no Buildbot: the lab
description, the password files, the program store, the report reader and the
summary. (The Buildbot parts are tested for real by lab_selftest.py.)"""

import os
import stat
import tempfile
import textwrap
import unittest

from labmaster.description import HealthSettings, LabDescriptionError, Pair, load_lab
from labmaster.master_files import ProgramStore, ProgramStoreError
from labmaster.passwords import PasswordFileError, read_passwords, read_web_users
from labmaster.report import FAILED, INTERRUPTED, PASSED, SKIPPED, ReportError, read_report
from labmaster.summary import HostVerdict, summary_text

MASTER = """
[master]
worker_port = 9989
web_port = 8010
url = "http://lab:8010/"
nightly = "02:30"
"""
HOST_A = """
[[host]]
worker = "bench-a"
tool_dir = "/opt/tools"
pairs = [ { tvg = 1, r7 = 0 }, { tvg = 3, r7 = 2 } ]
"""


class ScratchFiles(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)

    def write(self, name, text, mode=0o600):
        path = os.path.join(self.scratch.name, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(textwrap.dedent(text))
        os.chmod(path, mode)
        return path


class LabDescriptionTest(ScratchFiles):
    def test_reads_master_settings_and_hosts_with_their_pairs(self):
        lab = load_lab(self.write("lab.toml", MASTER + HOST_A))
        self.assertEqual((lab.master.worker_port, lab.master.web_port, lab.master.interface),
                         (9989, 8010, ""))
        self.assertEqual((lab.master.nightly_hour, lab.master.nightly_minute), (2, 30))
        self.assertEqual((lab.master.read_without_login, lab.master.host_wait_seconds,
                          lab.master.keep_days), (True, 1800, 90))
        [host] = lab.hosts
        self.assertEqual((host.worker, host.tool_dir), ("bench-a", "/opt/tools"))
        self.assertEqual(host.pairs, (Pair(1, 0), Pair(3, 2)))

    def test_health_checks_are_off_unless_a_known_good_revision_is_named(self):
        lab = load_lab(self.write("lab.toml", MASTER + HOST_A))
        self.assertEqual(lab.master.health, HealthSettings("", 7, 0, 1))
        settings = ('health_revision = "v1.0"\nhealth_every_days = 2.5\nrerun_failures = 1\n'
                    "min_healthy_hosts = 3\n")
        lab = load_lab(self.write("lab.toml", MASTER + settings + HOST_A))
        self.assertEqual(lab.master.health, HealthSettings("v1.0", 2.5, 1, 3))

    def test_reads_the_optional_access_wait_and_retention_settings(self):
        settings = "read_without_login = false\nhost_wait_minutes = 1.5\nkeep_days = 7\n"
        lab = load_lab(self.write("lab.toml", MASTER + settings + HOST_A))
        self.assertEqual((lab.master.read_without_login, lab.master.host_wait_seconds,
                          lab.master.keep_days), (False, 90, 7))

    def test_database_is_sqlite_in_the_master_directory_unless_a_server_is_named(self):
        self.assertEqual(load_lab(self.write("lab.toml", MASTER + HOST_A)).master.database,
                         "sqlite:///state.sqlite")
        url = "postgresql:///lab?host=/run/postgresql"
        lab = load_lab(self.write("lab.toml", MASTER + f"database = \"{url}\"\n" + HOST_A))
        self.assertEqual(lab.master.database, url)

    def test_refuses_a_database_url_with_a_password_without_repeating_it(self):
        url = "postgresql://buildbot:hunter2@db.lab/lab"
        with self.assertRaises(LabDescriptionError) as caught:
            load_lab(self.write("lab.toml", MASTER + f"database = \"{url}\"\n" + HOST_A))
        self.assertIn("holds a password", str(caught.exception))
        self.assertNotIn("hunter2", str(caught.exception))

    def test_refuses_descriptions_that_would_misconfigure_the_lab(self):
        cases = [
            ("misspelt key", MASTER + HOST_A.replace("tool_dir", "tooldir"),
             "unknown key(s) tooldir"),
            ("no host", MASTER, "no [[host]]"),
            ("no master", HOST_A, "needs a [master] table"),
            ("relative tool directory", MASTER + HOST_A.replace("/opt/tools", "tools"),
             "absolute path"),
            ("same worker twice", MASTER + HOST_A + HOST_A, "worker bench-a is described more"),
            ("name with a slash", MASTER + HOST_A.replace("bench-a", "a/b"), "worker name"),
            ("no pair", MASTER + HOST_A.replace(
                "[ { tvg = 1, r7 = 0 }, { tvg = 3, r7 = 2 } ]", "[]"), "at least one board pair"),
            ("same pair twice", MASTER + HOST_A.replace("tvg = 3, r7 = 2", "tvg = 1, r7 = 0"),
             "pair TVG 1 / R7 0 is described more"),
            ("negative unit", MASTER + HOST_A.replace("r7 = 0", "r7 = -1"), "unit number"),
            ("unit as text", MASTER + HOST_A.replace("r7 = 0", "r7 = \"0\""), "unit number"),
            ("port out of range", MASTER.replace("9989", "70000") + HOST_A, "worker_port"),
            ("nightly out of range", MASTER.replace("02:30", "24:00") + HOST_A, "nightly"),
            ("read setting as text", MASTER + "read_without_login = \"no\"\n" + HOST_A,
             "true or false"),
            ("no wait", MASTER + "host_wait_minutes = 0\n" + HOST_A, "host_wait_minutes"),
            ("retention as text", MASTER + "keep_days = \"90\"\n" + HOST_A, "keep_days"),
            ("no healthy host needed", MASTER + "min_healthy_hosts = 0\n" + HOST_A,
             "min_healthy_hosts must be a whole number (1 or more)"),
            ("reruns as a fraction", MASTER + "rerun_failures = 0.5\n" + HOST_A,
             "rerun_failures must be a whole number (0 or more)"),
            ("health revision as a number", MASTER + "health_revision = 7\n" + HOST_A,
             "health_revision must be a text"),
            *((f"host named like the lab's own {name}", MASTER + HOST_A.replace("bench-a", name),
               "none of lab, lab-master, health, prune, __Janitor")
              for name in ("lab", "lab-master", "health", "prune", "__Janitor")),
            ("database of another kind", MASTER + "database = \"mysql://db/lab\"\n" + HOST_A,
             "database must be a URL of sqlite://"),
            ("not TOML", "[master", "lab.toml"),
        ]
        for label, text, message in cases:
            with self.subTest(label):
                with self.assertRaises(LabDescriptionError) as caught:
                    load_lab(self.write("lab.toml", text))
                self.assertIn(message, str(caught.exception))


class PasswordFileTest(ScratchFiles):
    def test_reads_each_workers_password_and_skips_comments(self):
        path = self.write("worker-passwords", """\
            # bench passwords
            bench-a se#cret

            bench-b other
            """)
        self.assertEqual(read_passwords(path, ["bench-a", "bench-b"]),
                         {"bench-a": "se#cret", "bench-b": "other"})

    def test_refuses_files_others_may_read_and_missing_or_malformed_entries(self):
        cases = [
            ("readable by others", "bench-a secret\n", 0o644, "chmod 600"),
            ("worker missing", "bench-b secret\n", 0o600, "no password for bench-a"),
            ("no password", "bench-a\n", 0o600, ":1: expected"),
            ("second password", "bench-a one\nbench-a two\n", 0o600, ":2: second password"),
        ]
        for label, text, mode, message in cases:
            with self.subTest(label):
                with self.assertRaises(PasswordFileError) as caught:
                    read_passwords(self.write("worker-passwords", text, mode), ["bench-a"])
                self.assertIn(message, str(caught.exception))


class WebUsersTest(ScratchFiles):
    def test_reads_each_users_password(self):
        path = self.write("web-users", "# lab staff\nana pass#1\nbo other\n")
        self.assertEqual(read_web_users(path), {"ana": "pass#1", "bo": "other"})

    def test_refuses_a_file_others_may_read_or_without_users(self):
        cases = [
            ("readable by the group", "ana secret\n", 0o640, "chmod 600"),
            ("only comments", "# nobody yet\n", 0o600, "no user"),
            ("password missing", "ana\n", 0o600, ":1: expected 'USER PASSWORD'"),
        ]
        for label, text, mode, message in cases:
            with self.subTest(label):
                with self.assertRaises(PasswordFileError) as caught:
                    read_web_users(self.write("web-users", text, mode))
                self.assertIn(message, str(caught.exception))
                self.assertNotIn("secret", str(caught.exception))


class ProgramStoreTest(ScratchFiles):
    def setUp(self):
        super().setUp()
        self.store = ProgramStore(self.scratch.name)
        self.program = self.write("program", "first build", 0o700)

    def test_resolves_a_published_revision_and_the_newest_for_an_empty_one(self):
        self.store.publish(self.program, "abc123")
        self.store.publish(self.write("program", "second build", 0o700), "def456")
        self.assertEqual(self.store.resolve("abc123"), "abc123")
        self.assertEqual(self.store.resolve(""), "def456")
        self.assertEqual(self.store.resolve(None), "def456")
        with open(self.store.program_path("def456"), encoding="utf-8") as file:
            self.assertEqual(file.read(), "second build")
        self.assertTrue(os.stat(self.store.program_path("def456")).st_mode & stat.S_IXOTH)
        self.assertEqual(sorted(os.listdir(self.store.root)), ["abc123", "def456", "latest"])

    def test_republishing_a_revision_replaces_its_program(self):
        self.store.publish(self.program, "abc123")
        self.store.publish(self.write("program", "rebuilt", 0o700), "abc123")
        with open(self.store.program_path("abc123"), encoding="utf-8") as file:
            self.assertEqual(file.read(), "rebuilt")
        self.assertEqual(os.listdir(os.path.join(self.store.root, "abc123")),
                         ["integration_test_zutvg_zur7"])

    def test_a_short_or_full_commit_hash_finds_the_published_form(self):
        full = "0123456789abcdef0123456789abcdef01234567"
        self.store.publish(self.program, full[:7])
        self.store.publish(self.program, "fedcba9876543210fedcba9876543210fedcba98")
        self.assertEqual(self.store.resolve(full), full[:7])
        self.assertEqual(self.store.resolve(full[:10]), full[:7])
        self.assertEqual(self.store.resolve("fedcba9"), "fedcba9876543210fedcba9876543210fedcba98")
        self.store.publish(self.program, full[:9])
        with self.assertRaisesRegex(ProgramStoreError, "ambiguous: .*0123456, 012345678"):
            self.store.resolve(full)
        for missing in ["0123457", "012345", "abcdefa"]:
            with self.subTest(missing):
                with self.assertRaisesRegex(ProgramStoreError, "no program for revision"):
                    self.store.resolve(missing)

    def test_refuses_unknown_revisions_and_names_that_leave_the_store(self):
        with self.assertRaisesRegex(ProgramStoreError, "no program was published yet"):
            self.store.resolve("")
        self.store.publish(self.program, "abc123")
        with self.assertRaisesRegex(ProgramStoreError, "no program for revision def456"):
            self.store.resolve("def456")
        for name in ["../abc123", ".hidden", "a/b", "latest", ""]:
            with self.subTest(name):
                with self.assertRaisesRegex(ProgramStoreError, "not a revision name"):
                    self.store.publish(self.program, name)


REPORT = """\
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="3" failures="1" name="AllTests">
  <testsuite name="TVGR7IntegrationTests" tests="3">
    <testcase name="grab_tvgtest256" file="grab_tests.cpp" line="7" status="run"
              result="completed" time="2.5" classname="TVGR7IntegrationTests">
      <properties>
        <property name="run_log" value="/logs/first.log"/>
        <property name="tvg_unit" value="21"/>
        <property name="r7_unit" value="20"/>
      </properties>
      <failure message="grab failed" type=""><![CDATA[grab failed]]></failure>
    </testcase>
    <testcase name="grab_stdmono14" file="grab_tests.cpp" line="13" status="run"
              result="skipped" time="0" classname="TVGR7IntegrationTests">
      <skipped message="the run was interrupted"/>
    </testcase>
    <testcase name="grab_other" status="run" result="completed" time="1"
              classname="TVGR7IntegrationTests"/>
    <testcase name="DISABLED_grab" status="notrun" result="suppressed" time="0"
              classname="TVGR7IntegrationTests"/>
  </testsuite>
</testsuites>
"""


class ReportTest(ScratchFiles):
    def test_reads_each_tests_verdict_place_and_run_log_and_the_pair(self):
        report = read_report(self.write("report.xml", REPORT))
        self.assertEqual([(test.name, test.verdict) for test in report.tests],
                         [("TVGR7IntegrationTests.grab_tvgtest256", FAILED),
                          ("TVGR7IntegrationTests.grab_stdmono14", SKIPPED),
                          ("TVGR7IntegrationTests.grab_other", PASSED)])
        first = report.tests[0]
        self.assertEqual((first.file, first.line, first.seconds, first.run_log),
                         ("grab_tests.cpp", 7, 2.5, "/logs/first.log"))
        self.assertIsNone(report.tests[1].run_log)
        self.assertEqual(report.failed(), ["TVGR7IntegrationTests.grab_tvgtest256"])
        self.assertEqual(report.pair(), Pair(21, 20))

    def test_a_test_cut_short_by_a_stop_is_interrupted_unless_it_also_failed(self):
        interrupted = ('<failure message="base.cpp:113&#x0A;Failed&#x0A;The run was interrupted '
                       'by signal 15 (SIGTERM) while ./grab was running." type=""/>')
        echo = ('<failure message="procedure.cpp:71&#x0A;Expected: RunCommand(cmd_grab) '
                'doesn&apos;t generate new fatal failures in the current thread.&#x0A;  Actual: '
                'it does." type=""/>')
        cases = [
            ("stop only", interrupted, INTERRUPTED),
            ("stop echoed by the callers", interrupted + echo + echo, INTERRUPTED),
            ("only echoes", echo, FAILED),
            ("fault, then the stop", '<failure message="grab failed" type=""/>' + interrupted,
             FAILED),
        ]
        for label, failures, verdict in cases:
            with self.subTest(label):
                text = REPORT.replace(
                    '<failure message="grab failed" type=""><![CDATA[grab failed]]></failure>',
                    failures)
                report = read_report(self.write("report.xml", text))
                self.assertEqual(report.tests[0].verdict, verdict)
                self.assertEqual(report.failed(),
                                 [report.tests[0].name] if verdict == FAILED else [])

    def test_names_no_pair_when_no_test_recorded_both_units(self):
        cases = [
            ("set-up failed before the boards", REPORT.replace(
                '<property name="tvg_unit" value="21"/>', "")),
            ("units not numbers", REPORT.replace('value="21"', 'value="x"')),
        ]
        for label, text in cases:
            with self.subTest(label):
                self.assertIsNone(read_report(self.write("report.xml", text)).pair())

    def test_a_missing_or_cut_report_is_an_error(self):
        with self.assertRaises(ReportError):
            read_report(os.path.join(self.scratch.name, "missing.xml"))
        with self.assertRaises(ReportError):
            read_report(self.write("report.xml", REPORT[:300]))


class SummaryTest(unittest.TestCase):
    def test_names_each_host_its_pair_health_and_verdict_and_the_notes(self):
        lab = load_lab_from_text(MASTER + HOST_A + HOST_A.replace("bench-a", "bench-b"))
        text = summary_text("revision abc123: regression on bench-b; passed on bench-a", [
            HostVerdict(lab.hosts[0], Pair(3, 2), "success", health="good"),
            HostVerdict(lab.hosts[1], None, "failure: Suite.first, Suite.second",
                        health="unknown"),
        ], ["A note.", "  bench-b: another"])
        self.assertEqual(text.splitlines(), [
            "revision abc123: regression on bench-b; passed on bench-a",
            "",
            "host     board pair                                                       health   "
            "verdict",
            "bench-a  TVG 3 / R7 2                                                     good     "
            "success",
            "bench-b  TVG 1 / R7 0 or TVG 3 / R7 2 (described; the report names none)  unknown  "
            "failure: Suite.first, Suite.second",
            "",
            "A note.",
            "  bench-b: another",
        ])


def load_lab_from_text(text):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "lab.toml")
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return load_lab(path)


if __name__ == "__main__":
    unittest.main()
