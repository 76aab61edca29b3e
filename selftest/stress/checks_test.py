"""The stress script's checkers on small crafted reports, logs and runs.
Each faulty case is one that a checker which wrongly accepts it would let
through; each sound case keeps a checker from being too strict."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from cancellation import Sent, Timeline
from faults import FAULTS, FLOWS
from leftovers import DAEMON_PIDS, check_leftovers
from log_checks import check_cut_logs, check_interrupted_logs, check_logs
from program_texts import TESTS, interruption, skip_in_console
from report_checks import (TestReport, check_interrupted_verdicts, check_verdicts,
                           expected_status, read_report)
from proc_files import command_line, seen_once_named
from run_checks import check_run
from scratch_run import LOGS, REPORT, TMP, ProgramRun, host_dir

FIRST, SECOND = TESTS
TERM = int(signal.SIGTERM)
INT = int(signal.SIGINT)

NO_NOTES = ()  # the first test's set-up finds nothing on the pair

GRAB_EXIT_3 = "Error running ./grab (errno code: 3).\n./grab ended with exit status 3."


def fault(value):
    return next(f for f in FAULTS if f.value == value)


def passed(run_log="", cleanup=None):
    return TestReport("COMPLETED", [], run_log, cleanup)


def failed(*failures, run_log="", cleanup=None):
    return TestReport("COMPLETED", list(failures), run_log, cleanup)


def skipped():
    return TestReport("SKIPPED", [], "")


def interrupted_while(tool, number=TERM, run_log="", cleanup=None):
    return failed(f"Failure\n{interruption(number)} while ./{tool} was running.",
                  run_log=run_log, cleanup=cleanup)


def problems_of(check, *arguments):
    problems = []
    check(*arguments, problems)
    return problems


def expect_problem(case, problems, problem):
    """None: no problem at all; else one problem that contains `problem`."""
    if problem is None:
        case.assertEqual([], problems)
    else:
        case.assertTrue(any(problem in p for p in problems), problems)


# What a first test's set-up may say it found on the pair.
TOOL_NOTE = ("Process 77 (./fwinfo -u 1) is using the pair and was not started by a run of "
             "this program; it was left alone.")
RECORD_NOTE = ("The record /run/lock/integ_test_zutvg_to_zur7-169.1-163.0.lock is not trusted: "
               "it is writable by its group (owner root, mode 0664): nothing it names was "
               "stopped or removed.")
STOP_NOTE = ("Stopped process 78 left on the board pair by a run that ended without cleaning "
             "up: sleep 600")


class ReportChecksTest(unittest.TestCase):
    def assert_verdicts(self, value, tests, problem):
        problems = problems_of(check_verdicts, tests, fault(value), NO_NOTES)
        expect_problem(self, problems, problem)

    def test_verdicts(self):
        cases = [
            ("both_pass", "", {FIRST: passed(), SECOND: passed()}, None),
            ("failure_where_none_is_due", "", {FIRST: passed(), SECOND: failed("x")},
             "failed, expected to pass"),
            ("both_fail_as_due", "grab:exit=3",
             {FIRST: failed(GRAB_EXIT_3), SECOND: failed(GRAB_EXIT_3)}, None),
            ("pass_where_a_failure_is_due", "grab:exit=3",
             {FIRST: failed(GRAB_EXIT_3), SECOND: passed()}, "passed, expected to fail"),
            ("failure_of_another_kind", "grab:exit=3",
             {FIRST: failed(GRAB_EXIT_3.replace("3", "2")), SECOND: failed(GRAB_EXIT_3)},
             "does not name"),
            ("due_failure_only_second", "grab:exit=3",
             {FIRST: failed("other", GRAB_EXIT_3), SECOND: failed(GRAB_EXIT_3)},
             "does not name"),
            ("skipped", "", {FIRST: passed(), SECOND: skipped()}, "skipped"),
            ("missing", "", {FIRST: passed()}, "not in the report"),
            ("only_the_first_fails", "fwinfo:exit=1",
             {FIRST: failed("Error running ./fwinfo (errno code: 1).\n"
                            "./fwinfo ended with exit status 1."), SECOND: passed()}, None),
        ]
        for name, value, tests, problem in cases:
            with self.subTest(name):
                self.assert_verdicts(value, tests, problem)

    def test_expected_status(self):
        for value, status in [("", 0), ("tvgplay:ignore-term", 0), ("grab:exit=3", 1),
                              ("fwinfo:exit=1", 1)]:
            with self.subTest(value):
                self.assertEqual(status, expected_status(fault(value)))

    def test_read_report(self):
        report = {"testsuites": [{"testsuite": [
            {"name": FIRST, "result": "COMPLETED", "run_log": "/logs/a.log"},
            {"name": SECOND, "result": "COMPLETED", "failures": [{"failure": "one"},
                                                                 {"failure": "two"}]}]}]}
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, REPORT)
            with open(path, "w") as file:
                json.dump(report, file)
            self.assertEqual({FIRST: passed("/logs/a.log"), SECOND: failed("one", "two")},
                             read_report(path))

    def test_set_up_property(self):
        joined = RECORD_NOTE + "\n" + TOOL_NOTE
        cases = [
            ("said_by_the_first_test", {FIRST: passed(cleanup=TOOL_NOTE), SECOND: passed()},
             (TOOL_NOTE,), None),
            ("two_lines_joined", {FIRST: passed(cleanup=joined), SECOND: passed()},
             (RECORD_NOTE, TOOL_NOTE), None),
            ("missing", {FIRST: passed(), SECOND: passed()}, (TOOL_NOTE,),
             f"{FIRST}: dead_run_cleanup None"),
            ("a_line_missing", {FIRST: passed(cleanup=TOOL_NOTE), SECOND: passed()},
             (RECORD_NOTE, TOOL_NOTE), f"{FIRST}: dead_run_cleanup"),
            ("said_by_the_second_test_too",
             {FIRST: passed(cleanup=TOOL_NOTE), SECOND: passed(cleanup=TOOL_NOTE)},
             (TOOL_NOTE,), f"{SECOND}: dead_run_cleanup"),
            ("said_where_nothing_is_due", {FIRST: passed(cleanup=TOOL_NOTE), SECOND: passed()},
             NO_NOTES, f"{FIRST}: dead_run_cleanup"),
        ]
        for name, tests, notes, problem in cases:
            with self.subTest(name):
                expect_problem(self, problems_of(check_verdicts, tests, fault(""), notes),
                               problem)

    def test_read_set_up_property(self):
        report = {"testsuites": [{"testsuite": [
            {"name": FIRST, "result": "COMPLETED", "dead_run_cleanup": TOOL_NOTE},
            {"name": SECOND, "result": "COMPLETED"}]}]}
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, REPORT)
            with open(path, "w") as file:
                json.dump(report, file)
            self.assertEqual({FIRST: passed(cleanup=TOOL_NOTE), SECOND: passed()},
                             read_report(path))


CONSOLE_SKIP = skip_in_console(TERM, SECOND)


class InterruptedVerdictsTest(unittest.TestCase):
    def test_interrupted_verdicts(self):
        cases = [
            ("second_hit", "", {FIRST: passed(), SECOND: interrupted_while("grab")}, "",
             None, ("while ./grab was running", SECOND)),
            ("first_hit_second_skipped", "",
             {FIRST: interrupted_while("mkframes"), SECOND: skipped()}, CONSOLE_SKIP,
             None, ("while ./mkframes was running", FIRST)),
            ("before_the_first_test", "", {FIRST: skipped(), SECOND: skipped()},
             skip_in_console(TERM, FIRST) + CONSOLE_SKIP, None, ("before the first test", "")),
            ("after_the_tests", "", {FIRST: passed(), SECOND: passed()}, "", None,
             ("after the tests", "")),
            ("hit_test_already_failed_by_its_fault", "grab:exit=3",
             {FIRST: failed(GRAB_EXIT_3, interruption(TERM) + "."), SECOND: skipped()},
             CONSOLE_SKIP, None, ("between steps", FIRST)),
            ("test_after_the_hit_ran", "", {FIRST: interrupted_while("grab"), SECOND: passed()},
             "", "ran after the signal", None),
            ("skip_without_its_reason", "",
             {FIRST: interrupted_while("grab"), SECOND: skipped()}, "",
             "skipped without the reason", None),
            ("hit_test_first_failed_otherwise", "",
             {FIRST: failed("x", interruption(TERM)), SECOND: skipped()}, CONSOLE_SKIP,
             "interrupted, but its first failure", None),
            ("other_signal_named", "",
             {FIRST: passed(), SECOND: interrupted_while("grab", INT)}, "",
             "failed, expected to pass", None),
            ("test_before_the_hit_failed", "",
             {FIRST: failed("x"), SECOND: interrupted_while("grab")}, "",
             "failed, expected to pass", None),
        ]
        for name, value, tests, console, problem, hit in cases:
            with self.subTest(name):
                problems = []
                found = check_interrupted_verdicts(tests, fault(value), NO_NOTES, TERM, console,
                                                   problems)
                if problem is None:
                    self.assertEqual([], problems)
                    self.assertEqual(hit, (found.where, found.test))
                else:
                    self.assertTrue(any(problem in p for p in problems), problems)

    def test_set_up_property_of_interrupted_runs(self):
        """A set-up that ran before the signal said what it found; a test
        skipped after it had no set-up."""
        cases = [
            ("first_test_skipped", {FIRST: skipped(), SECOND: skipped()},
             skip_in_console(TERM, FIRST) + CONSOLE_SKIP, None),
            ("first_test_hit_after_saying_it",
             {FIRST: interrupted_while("grab", cleanup=TOOL_NOTE), SECOND: skipped()},
             CONSOLE_SKIP, None),
            ("first_test_hit_without_saying_it",
             {FIRST: interrupted_while("grab"), SECOND: skipped()}, CONSOLE_SKIP,
             f"{FIRST}: dead_run_cleanup None"),
            ("second_test_hit_saying_it_too",
             {FIRST: passed(cleanup=TOOL_NOTE),
              SECOND: interrupted_while("grab", cleanup=TOOL_NOTE)}, "",
             f"{SECOND}: dead_run_cleanup"),
        ]
        for name, tests, console, problem in cases:
            with self.subTest(name):
                expect_problem(self, problems_of(check_interrupted_verdicts, tests, fault(""),
                                                 (TOOL_NOTE,), TERM, console), problem)


def block(tool, result=", exit 0", output="ok\n"):
    return (f"\nRunning: ./{tool} -u 1 \n{output}\n"
            f"Command './{tool}' {'finished' if result == ', exit 0' else 'FAILED'} "
            f"after 0.003 seconds{result}.\n")


def player_block(end=""):
    return ("\n--- --- --- --- --- --- --- --- --- --- --- ---\n\n"
            "(in the background [i.e. alongside] 'grab') \n"
            "\nRunning: ./tvgplay -u 1 -l 0 \nplayed\n\n" + end +
            "\nCommand './tvgplay' finished after 2.390 seconds.\n")


START = "Current Directory: /run\nTemporary Directory: /tmp/t\n"


def passing_log(test, extra_after=None):
    """`extra_after`: (tool, text) put after the first block of that tool."""
    text = START
    for tool in FLOWS[test][:-1]:
        text += block(tool)
        if extra_after and extra_after[0] == tool:
            text += extra_after[1]
            extra_after = None
    return text + player_block()


def stopped(tool, command="sleep 600"):
    return f"Stopped process 4321 left behind by './{tool}': {command}\n"


def saying(notes, log):
    """The log with `notes` between its set-up lines."""
    first_line, rest = log.split("\n", 1)
    return first_line + "\n" + "".join(note + "\n" for note in notes) + rest


class LogChecksTest(unittest.TestCase):
    def check(self, value, logs, problem, tests=None, notes=NO_NOTES):
        paths = {f"/logs/{test}.log": log for test, log in logs.items()}
        reports = tests or {test: passed(f"/logs/{test}.log") for test in TESTS}
        problems = problems_of(check_logs, paths, reports, fault(value), notes)
        expect_problem(self, problems, problem)

    def test_set_up_notes(self):
        cases = [
            ("said_by_the_first_test", [TOOL_NOTE], [], (TOOL_NOTE,), None),
            ("two_said_in_order", [RECORD_NOTE, TOOL_NOTE], [], (RECORD_NOTE, TOOL_NOTE), None),
            ("nothing_said", [], [], (TOOL_NOTE,), f"{FIRST}: set-up says []"),
            ("said_out_of_order", [TOOL_NOTE, RECORD_NOTE], [], (RECORD_NOTE, TOOL_NOTE),
             f"{FIRST}: set-up says"),
            ("a_stop_said_as_well", [STOP_NOTE, TOOL_NOTE], [], (TOOL_NOTE,),
             f"{FIRST}: set-up says"),
            ("said_by_the_second_test_too", [TOOL_NOTE], [TOOL_NOTE], (TOOL_NOTE,),
             f"{SECOND}: set-up says"),
            ("said_by_the_second_test_only", [], [TOOL_NOTE], (TOOL_NOTE,),
             f"{FIRST}: set-up says []"),
            ("said_where_nothing_is_due", [TOOL_NOTE], [], NO_NOTES, f"{FIRST}: set-up says"),
        ]
        for name, first_notes, second_notes, notes, problem in cases:
            with self.subTest(name):
                logs = {FIRST: saying(first_notes, passing_log(FIRST)),
                        SECOND: saying(second_notes, passing_log(SECOND))}
                self.check("", logs, problem, notes=notes)

    def test_whole_logs(self):
        good = {test: passing_log(test) for test in TESTS}
        grab_failed = START + "".join(block(t) for t in FLOWS[SECOND][:-2]) + block(
            "grab", ", exit 3") + player_block() + "'./tvgplay' was stopped by the program.\n"
        cases = [
            ("both_pass", "", good, None),
            ("a_command_missing", "",
             {FIRST: good[FIRST], SECOND: good[SECOND].replace(block("mkframes"), "")},
             "log announces"),
            ("no_set_up_lines", "", {FIRST: good[FIRST][len(START):], SECOND: good[SECOND]},
             "does not start with the set-up lines"),
            ("a_line_before_the_set_up_lines", "",
             {FIRST: good[FIRST], SECOND: "grabconf: ready\n" + good[SECOND]},
             "does not start with the set-up lines"),
            ("output_after_the_players_end", "",
             {FIRST: good[FIRST], SECOND: good[SECOND] + "tvgplay: late frame\n"},
             "log ends with"),
            ("cut_before_the_player_finished", "",
             {FIRST: good[FIRST], SECOND: good[SECOND].rsplit("\nCommand", 1)[0] + "\n"},
             "log ends with"),
            ("one_log_missing", "", {FIRST: good[FIRST]}, "no run log at its run_log"),
            ("failed_capture_then_the_player", "grab:exit=3",
             {FIRST: good[FIRST].replace(block("grab"), block("grab", ", exit 3")).replace(
                 player_block(), player_block() + "'./tvgplay' was stopped by the program.\n"),
              SECOND: grab_failed}, None),
            ("failed_capture_without_the_players_end", "grab:exit=3",
             {FIRST: good[FIRST], SECOND: grab_failed.replace(
                 "'./tvgplay' was stopped by the program.\n", "")}, "log ends with"),
            ("stopped_process_nobody_left", "",
             {FIRST: good[FIRST], SECOND: passing_log(SECOND, ("grab", stopped("grab")))},
             "which ran 0 times"),
            ("sleep_left_and_named", "grab:leave-quiet-child=600",
             {test: passing_log(test, ("grab", stopped("grab"))) for test in TESTS}, None),
            ("sleep_left_but_not_named", "grab:leave-quiet-child=600",
             {FIRST: passing_log(FIRST, ("grab", stopped("grab"))), SECOND: good[SECOND]},
             "which ran 1 times"),
            ("sleep_named_under_another_tool", "grab:leave-quiet-child=600",
             {FIRST: passing_log(FIRST, ("grab", stopped("grab"))),
              SECOND: passing_log(SECOND, ("grab", stopped("tvgconf")))}, "which ran 1 times"),
        ]
        for name, value, logs, problem in cases:
            with self.subTest(name):
                self.check(value, logs, problem)

    def test_log_no_test_claims(self):
        logs = {f"/logs/{test}.log": passing_log(test) for test in TESTS}
        logs["/logs/stray.log"] = passing_log(SECOND)
        tests = {test: passed(f"/logs/{test}.log") for test in TESTS}
        problems = problems_of(check_logs, logs, tests, fault(""), NO_NOTES)
        self.assertTrue(any("run logs no test names" in p for p in problems), problems)


def interrupted_log(number=TERM):
    return (START + block("mkframes") + "\nRunning: ./tvgconf -u 1 \n"
            f"\nCommand './tvgconf' INTERRUPTED after 0.100 seconds.\n"
            f"\n{interruption(number)}.\n")


class InterruptedLogsTest(unittest.TestCase):
    def test_interrupted_logs(self):
        first = "/logs/first.log"
        second = "/logs/second.log"
        tests = {FIRST: passed(first), SECOND: interrupted_while("tvgconf", run_log=second)}
        cases = [
            ("hit_log_ends_with_the_interruption", {first: passing_log(FIRST),
                                                    second: interrupted_log()}, None),
            ("hit_log_names_another_signal", {first: passing_log(FIRST),
                                              second: interrupted_log(INT)}, "log ends with"),
            ("hit_log_without_the_interruption",
             {first: passing_log(FIRST), second: interrupted_log().rsplit("\nThe run", 1)[0]},
             "log ends with"),
            ("hit_log_names_a_process_nobody_left",
             {first: passing_log(FIRST),
              second: interrupted_log().replace("\nCommand './tvgconf' INTERRUPTED",
                                                stopped("tvgconf", "cat") +
                                                "\nCommand './tvgconf' INTERRUPTED")},
             "which ran 0 times"),
            ("log_before_the_hit_cut",
             {first: passing_log(FIRST).rsplit("\nCommand", 1)[0] + "\n",
              second: interrupted_log()}, "log ends with"),
            ("hit_log_announces_out_of_order",
             {first: passing_log(FIRST),
              second: interrupted_log().replace("./mkframes", "./grabconf")}, "log announces"),
        ]
        for name, logs, problem in cases:
            with self.subTest(name):
                problems = problems_of(check_interrupted_logs, logs, tests, fault(""), NO_NOTES,
                                       TERM, SECOND)
                expect_problem(self, problems, problem)

    def test_set_up_notes_of_cut_logs(self):
        """Cut logs cannot be told apart: one of those past set-up says it."""
        first = START + block("fwinfo")
        second = START + block("mkframes")
        cases = [
            ("one_says_it", {"/l/a": saying([TOOL_NOTE], first), "/l/b": second}, None),
            ("the_only_one_says_it", {"/l/a": saying([TOOL_NOTE], first)}, None),
            ("both_say_it", {"/l/a": saying([TOOL_NOTE], first),
                             "/l/b": saying([TOOL_NOTE], second)}, "set-ups say"),
            ("none_says_it", {"/l/a": first, "/l/b": second}, "set-ups say"),
            ("cut_before_set_up_ended", {"/l/a": "Current Directory: /run\nProcess 77 (./fw"},
             None),
        ]
        for name, logs, problem in cases:
            with self.subTest(name):
                expect_problem(self, problems_of(check_cut_logs, logs, fault(""), (TOOL_NOTE,)),
                               problem)

    def test_cut_logs(self):
        cut = START + block("fwinfo") + "\nRunning: ./fwinfo -u 0 \n"
        cases = [
            ("start_of_each_flow", {"/l/a": cut, "/l/b": START + block("mkframes")}, None),
            ("command_out_of_order", {"/l/a": START + block("fwinfo") + block("tvgconf")},
             "log announces"),
            ("two_logs_of_one_test", {"/l/a": cut, "/l/b": cut}, "only 1 tests"),
        ]
        for name, logs, problem in cases:
            with self.subTest(name):
                problems = problems_of(check_cut_logs, logs, fault(""), NO_NOTES)
                expect_problem(self, problems, problem)


class ScratchRun:
    """A finished run's scratch directory: the report and logs of a clean
    run unless told otherwise, beside an empty run directory."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="stress-checks-")
        self.run_dir = os.path.join(self.root, "build", "run")
        os.makedirs(self.run_dir)
        open(os.path.join(self.root, "build", "run_directory.txt"), "w").close()
        self.scratch = os.path.join(self.root, "scratch")
        for name in (LOGS, TMP):
            os.makedirs(os.path.join(self.scratch, name))

    def log_path(self, test):
        return os.path.join(self.scratch, LOGS, f"{test}.log")

    def write_logs(self, logs):
        for test, text in logs.items():
            with open(self.log_path(test), "w") as file:
                file.write(text)

    def write_report(self, tests):
        suite = [{"name": name, "result": test.result, "run_log": test.run_log,
                  "failures": [{"failure": f} for f in test.failures]}
                 for name, test in tests.items()]
        with open(os.path.join(self.scratch, REPORT), "w") as file:
            json.dump({"testsuites": [{"testsuite": suite}]}, file)

    def write_clean_run(self):
        self.write_logs({test: passing_log(test) for test in TESTS})
        self.write_report({test: passed(self.log_path(test)) for test in TESTS})

    def check(self, status, sent=(), seconds_to_end=1.0, console=""):
        now = time.monotonic()
        sent_ns = time.time_ns() - int(seconds_to_end * 1e9)
        timeline = Timeline([Sent(number, now - seconds_to_end, sent_ns) for number in sent], now)
        run = ProgramRun(status, timeline, console)
        return check_run(self.run_dir, self.scratch, fault(""), None, run)

    def remove(self):
        shutil.rmtree(self.root)


class RunChecksTest(unittest.TestCase):
    def setUp(self):
        self.run = ScratchRun()
        self.addCleanup(self.run.remove)

    def assert_problem(self, check, problem):
        self.assertTrue(any(problem in p for p in check.problems), check.problems)

    def test_clean_run(self):
        self.run.write_clean_run()
        check = self.run.check(0)
        self.assertEqual(([], "not cancelled"), (check.problems, check.ending))

    def test_exit_status_against_the_verdicts(self):
        self.run.write_clean_run()
        self.assert_problem(self.run.check(1), "exit status 1, expected 0")

    def test_killed_at_the_time_limit(self):
        self.assert_problem(self.run.check(None), "killed: the time limit passed")

    def test_something_left_in_the_temporary_directory(self):
        self.run.write_clean_run()
        os.mkdir(os.path.join(self.run.scratch, TMP, "integ_test_zutvg_to_zur7-output-1"))
        self.assert_problem(self.run.check(0), "left in the temporary directory")

    def test_file_left_in_the_run_directory(self):
        self.run.write_clean_run()
        open(os.path.join(self.run.scratch, "core"), "w").close()
        self.assert_problem(self.run.check(0), "left in the run directory: ['core']")

    def interrupted_run(self):
        logs = {FIRST: passing_log(FIRST), SECOND: interrupted_log()}
        self.run.write_logs(logs)
        self.run.write_report({FIRST: passed(self.run.log_path(FIRST)),
                               SECOND: interrupted_while("tvgconf",
                                                         run_log=self.run.log_path(SECOND))})

    def test_killed_by_the_signal_in_time(self):
        self.interrupted_run()
        check = self.run.check(-TERM, sent=[TERM])
        self.assertEqual(([], "while ./tvgconf was running"), (check.problems, check.ending))

    def test_killed_too_late(self):
        self.interrupted_run()
        self.assert_problem(self.run.check(-TERM, sent=[TERM], seconds_to_end=6.0),
                            "ended 6.00 s after the signal")

    def test_killed_by_another_signal(self):
        self.interrupted_run()
        self.assert_problem(self.run.check(-INT, sent=[TERM]),
                            "exit status -2 after SIGTERM, expected -15")

    def test_exit_after_the_signal(self):
        self.interrupted_run()
        self.assert_problem(self.run.check(1, sent=[TERM]), "exit status 1 after SIGTERM")

    def test_lower_second_signal_taken_first(self):
        self.run.write_logs({FIRST: START + block("fwinfo")})
        check = self.run.check(-INT, sent=[TERM, INT])
        self.assertEqual(([], "ended at the second signal, no report"),
                         (check.problems, check.ending))

    def test_no_report_after_one_signal(self):
        self.run.write_logs({FIRST: START + block("fwinfo")})
        self.assert_problem(self.run.check(-TERM, sent=[TERM], console="[==========] Running "),
                            "no report after one signal")

    def test_report_written_before_the_signal(self):
        self.run.write_clean_run()
        past = time.time_ns() - 10_000_000_000
        os.utime(os.path.join(self.run.scratch, REPORT), ns=(past, past))
        check = self.run.check(0, sent=[TERM])
        self.assertEqual(([], "signal after the report, ended normally"),
                         (check.problems, check.ending))


class DaemonChecksTest(unittest.TestCase):
    """The daemons listed in the host's daemon.pid: a tool's outlive the run;
    the player's are of its family, which its stop ends."""

    def setUp(self):
        self.run = ScratchRun()
        self.addCleanup(self.run.remove)
        os.mkdir(host_dir(self.run.scratch))

    def listed_daemon(self, running):
        """A daemon of the run's host, listed in daemon.pid; one that has
        ended unless `running`."""
        environment = dict(os.environ, SIMBOARD_HOST_DIR=host_dir(self.run.scratch))
        daemon = subprocess.Popen(["sleep", "600"] if running else ["true"], cwd="/",
                                  env=environment, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(daemon.wait)
        self.addCleanup(daemon.kill)
        if running:
            self.assertEqual("sleep 600", seen_once_named(daemon.pid).command)
        else:
            daemon.wait()
        with open(os.path.join(host_dir(self.run.scratch), DAEMON_PIDS), "w") as listing:
            listing.write(f"{daemon.pid}\n")
        return daemon.pid

    def test_daemons(self):
        cases = [
            ("tools_daemon_still_running", "grab:daemon=600", True, None),
            ("tools_daemon_ended", "grab:daemon=600", False, "is no longer running"),
            ("players_daemon_stopped", "tvgplay:daemon=600", False, None),
            ("players_daemon_still_running", "tvgplay:daemon=600", True, "is still running"),
        ]
        for name, value, running, problem in cases:
            with self.subTest(name):
                pid = self.listed_daemon(running)
                problems = problems_of(check_leftovers, self.run.run_dir, self.run.scratch,
                                       fault(value))
                expect_problem(self, problems, problem)
                self.assertNotEqual("sleep 600", command_line(pid), "the daemon was not removed")


if __name__ == "__main__":
    unittest.main()
