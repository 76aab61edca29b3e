"""Unit tests of the lab's bench health: the health store, the bench's
identity from a run log, the plan of a host's builds in a lab run, and the
verdict about the revision. (The lab runs themselves are tested for real by
lab_health_selftest.py.)"""

import json
import os
import tempfile
import unittest

from labmaster import bench_health
from labmaster.bench_health import BAD, GOOD, MAINTENANCE, SUSPECT, UNKNOWN, HealthStore
from labmaster.bench_identity import boards_in_run_log, changes, drift, identity_of
from labmaster.host_plan import (BENCH_FAULT, FLAKY, HEALTH_CHECK, LAB_BUILD, NOT_ANSWERED,
                                 OUT_OF_SERVICE, PASSED, REGRESSION, RERUN, BuildOutcome,
                                 HostPlan, PlanSettings)
from labmaster.revision_verdict import revision_verdict

DAY = 86400
NOW = 1_800_000_000
RUN_LOG = """\
Current Directory: /opt/tools
Temporary Directory: /tmp/integ_test_zutvg_to_zur7-output-20261218-333772

Running: ./fwinfo -u 1 
board: TVG image simulator (type 169)
unit: 1
serial number: 6900917
firmware version: 2.5.1

Command './fwinfo' finished after 0.003 seconds, exit 0.

Running: ./fwinfo -u 0 
board: R7 frame grabber (type 163)
unit: 0
serial number: 7300412
firmware version: 3.2.0

Command './fwinfo' finished after 0.002 seconds, exit 0.

Running: ./mkframes -w 256 
mkframes: wrote 10 images
"""


class Scratch(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = scratch.name
        self.store = HealthStore(self.dir)


class HealthStoreTest(Scratch):
    def test_a_new_bench_is_unknown_and_every_change_is_kept_with_its_reason(self):
        self.assertEqual(self.store.record("bench-a").state, UNKNOWN)
        self.store.change("bench-a", SUSPECT, "lab build #3 failed", at=NOW)
        self.store.change("bench-a", MAINTENANCE, "new cable", by="ana", at=NOW + 60)
        record = HealthStore(self.dir).record("bench-a")
        self.assertEqual(record.state, MAINTENANCE)
        self.assertEqual([(change.state, change.reason, change.by) for change in record.changes],
                         [(SUSPECT, "lab build #3 failed", ""),
                          (MAINTENANCE, "new cable", "ana")])
        self.assertEqual(record.text(), "maintenance since 2027-01-15 08:01 UTC by ana: new cable")

    def test_the_lab_repeating_a_state_keeps_its_first_reason_and_a_check_dates_good(self):
        self.store.change("bench-a", SUSPECT, "first", at=NOW)
        self.store.change("bench-a", SUSPECT, "second", at=NOW + 1)
        self.store.passed_check("bench-a", "health check #4 passed", at=NOW + 2)
        record = self.store.record("bench-a")
        self.assertEqual([change.reason for change in record.changes],
                         ["first", "health check #4 passed"])
        self.assertEqual(record.last_good_check, NOW + 2)

    def test_a_check_is_due_when_unknown_suspect_never_checked_or_too_long_ago(self):
        cases = [
            ("new", [], None, True),
            ("good, checked a day ago", [GOOD], NOW - DAY, False),
            ("good, checked a week ago", [GOOD], NOW - 7 * DAY, True),
            ("good by a person, never checked", [GOOD], None, True),
            ("suspect", [GOOD, SUSPECT], NOW - DAY, True),
        ]
        for label, states, checked, due in cases:
            with self.subTest(label):
                record = bench_health.BenchRecord(
                    tuple(bench_health.Change(state, NOW, "") for state in states), checked)
                self.assertEqual(record.check_due(7, NOW), due)

    def test_the_file_is_replaced_whole_and_nothing_is_left_beside_it(self):
        self.store.change("bench-a", BAD, "check failed")
        self.store.note_identity("bench-a", {"TVG serial number": "1"}, 5)
        self.store.save_identities()
        self.assertEqual(os.listdir(self.dir), [bench_health.HEALTH_FILE])
        self.assertEqual((self.saved()["bench-a"]["identity_build"],
                          self.saved()["bench-a"]["changes"][0]["state"]), (5, BAD))

    def test_noted_identities_show_at_once_and_are_saved_without_losing_a_change_meanwhile(self):
        self.store.note_identity("bench-a", {"TVG serial number": "1"}, 5)
        self.assertEqual(self.store.record("bench-a").identity_build, 5)
        self.assertNotIn("bench-a", self.saved())
        # A person's word through another store of the same master, before the save.
        HealthStore(self.dir).change("bench-a", MAINTENANCE, "new cable", by="ana", at=NOW)
        self.assertEqual(self.store.record("bench-a").state, MAINTENANCE)
        self.store.save_identities()
        record = HealthStore(self.dir).record("bench-a")
        self.assertEqual((record.state, record.identity_build), (MAINTENANCE, 5))

    def saved(self):
        try:
            with open(os.path.join(self.dir, bench_health.HEALTH_FILE), encoding="utf-8") as file:
                return json.load(file)["hosts"]
        except FileNotFoundError:
            return {}


class IdentityTest(Scratch):
    def test_reads_both_boards_from_the_identity_step_simulator_first(self):
        self.assertEqual(boards_in_run_log(RUN_LOG), {
            "TVG board": "TVG image simulator (type 169)", "TVG unit": "1",
            "TVG serial number": "6900917", "TVG firmware version": "2.5.1",
            "R7 board": "R7 frame grabber (type 163)", "R7 unit": "0",
            "R7 serial number": "7300412", "R7 firmware version": "3.2.0"})
        self.assertEqual(boards_in_run_log(RUN_LOG.split("Running: ./fwinfo")[0]), {})

    def test_reads_the_tool_hashes_and_names_a_missing_tool(self):
        logs = os.path.join(self.dir, "logs")
        os.makedirs(logs)
        with open(os.path.join(logs, "tools.sha256"), "w", encoding="utf-8") as file:
            file.write(f"{'a' * 64}  fwinfo\nsha256sum: grab: No such file or directory\n")
        identity = identity_of(["Current Directory: /opt/tools\n", RUN_LOG], logs)
        self.assertEqual((identity["fwinfo sha256"], identity["grab sha256"],
                          identity["TVG serial number"]), ("a" * 64, "missing", "6900917"))
        self.assertEqual(identity_of([RUN_LOG], os.path.join(self.dir, "none")),
                         boards_in_run_log(RUN_LOG))

    def test_drift_flags_what_differs_from_most_benches_but_not_serials_or_ties(self):
        alike = {"TVG firmware version": "2.5.1", "TVG serial number": "1", "TVG unit": "1"}
        identities = {"a": alike, "b": {**alike, "TVG serial number": "2"},
                      "c": {**alike, "TVG firmware version": "2.6.0", "TVG unit": "3"}}
        self.assertEqual(drift(identities), {"c": [("TVG firmware version", "2.6.0", "2.5.1")]})
        self.assertEqual(drift({"a": alike, "c": identities["c"]}), {})

    def test_changes_name_each_field_whose_value_moved(self):
        self.assertEqual(changes({"TVG serial number": "1", "R7 unit": "0"},
                                 {"TVG serial number": "2", "R7 unit": "0", "new": "x"}),
                         [("TVG serial number", "1", "2")])


SETTINGS = PlanSettings("rev-2", "good-1", every_days=7, reruns=0)
IDENTITY = {"TVG serial number": "6900917"}
PASS, FAIL = (BuildOutcome("success", identity=IDENTITY),
              BuildOutcome("failure", failed=("Suite.grab",), identity=IDENTITY))
LOST = BuildOutcome("lost", detail="the worker went away during build #1; not retried")


class HostPlanTest(Scratch):
    def plan(self, answers, settings=SETTINGS):
        """Runs a plan through `answers`, numbering the builds; returns the
        purposes it asked for, its outcome and the bench's state."""
        plan = HostPlan("bench-a", self.store, settings, NOW)
        asked = []
        for number, answer in enumerate(answers, 1):
            self.assertIsNotNone(plan.next, f"the plan asked for no build #{number}")
            asked.append((plan.next, plan.revision()))
            plan.take(BuildOutcome(answer.verdict, number, answer.detail, answer.failed,
                                   answer.identity))
        self.assertIsNone(plan.next, "the plan asks for more builds")
        return asked, plan.outcome, plan.state()

    def good_bench(self):
        self.store.passed_check("bench-a", "checked", at=NOW - DAY)
        self.store.note_identity("bench-a", IDENTITY, 1)

    def test_a_good_bench_that_passes_needs_one_build(self):
        self.good_bench()
        self.assertEqual(self.plan([PASS]), ([(LAB_BUILD, "rev-2")], (PASSED, "success"), GOOD))

    def test_a_new_bench_is_checked_first_and_a_failed_check_keeps_the_revision_off_it(self):
        self.assertEqual(self.plan([PASS, PASS])[0],
                         [(HEALTH_CHECK, "good-1"), (LAB_BUILD, "rev-2")])
        self.setUp()
        asked, outcome, state = self.plan([FAIL])
        self.assertEqual((asked, outcome[0], state), ([(HEALTH_CHECK, "good-1")], BENCH_FAULT, BAD))
        self.assertEqual(outcome[1], "bench fault: health check #1 at revision good-1 failed "
                                     "(Suite.grab); the revision did not run here")

    def test_a_failure_is_told_from_a_bench_fault_by_the_health_check(self):
        cases = [
            ("the known-good revision passes: a regression", [FAIL, PASS], REGRESSION, GOOD,
             "regression: failure: Suite.grab; health check #2 at revision good-1 passed"),
            ("it fails too: a bench fault", [FAIL, FAIL], BENCH_FAULT, BAD,
             "bench fault: failure: Suite.grab; health check #2 at revision good-1 failed too "
             "(Suite.grab)"),
            ("the check is lost: no answer", [FAIL, LOST], NOT_ANSWERED, SUSPECT,
             "failure: Suite.grab; health check #2 at revision good-1: lost: the worker went "
             "away during build #1; not retried"),
        ]
        for label, answers, kind, state, text in cases:
            with self.subTest(label):
                self.setUp()
                self.good_bench()
                asked, outcome, after = self.plan(answers)
                self.assertEqual(asked, [(LAB_BUILD, "rev-2"), (HEALTH_CHECK, "good-1")])
                self.assertEqual((outcome, after), ((kind, text), state))

    def test_a_bench_that_turns_bad_names_its_last_passing_check_for_the_suspect_results(self):
        self.store.passed_check("bench-a", "health check #7 passed", 7, at=NOW - DAY)
        plan = HostPlan("bench-a", self.store, SETTINGS, NOW)
        plan.take(BuildOutcome("failure", 8, failed=("Suite.grab",)))
        self.assertFalse(plan.turned_bad)
        plan.take(BuildOutcome("failure", 9, failed=("Suite.grab",)))
        self.assertEqual((plan.turned_bad, plan.last_good_build, plan.state()), (True, 7, BAD))

    def test_a_failure_that_passes_when_rerun_is_flaky_and_one_that_stays_is_checked(self):
        settings = PlanSettings("rev-2", "good-1", 7, reruns=1)
        self.good_bench()
        asked, outcome, state = self.plan([FAIL, PASS], settings)
        self.assertEqual((asked, outcome, state),
                         ([(LAB_BUILD, "rev-2"), (RERUN, "rev-2")],
                          (FLAKY, "flaky: build #1 failed (Suite.grab), its rerun #2 passed"),
                          GOOD))
        asked, outcome, _ = self.plan([FAIL, FAIL, PASS], settings)
        self.assertEqual(([purpose for purpose, _ in asked], outcome[0]),
                         ([LAB_BUILD, RERUN, HEALTH_CHECK], REGRESSION))

    def test_a_changed_identity_makes_the_bench_unknown_and_gets_it_checked(self):
        self.good_bench()
        moved = BuildOutcome("success", identity={"TVG serial number": "6900999"})
        asked, outcome, state = self.plan([moved, PASS])
        self.assertEqual([purpose for purpose, _ in asked], [LAB_BUILD, HEALTH_CHECK])
        self.assertEqual((outcome, state), ((PASSED, "success; identity changed since build #1: "
                                             "TVG serial number 6900917 -> 6900999"), GOOD))
        self.assertIn(UNKNOWN, [change.state for change in self.store.record("bench-a").changes])

    def test_without_a_known_good_revision_a_failure_is_a_regression_unchecked(self):
        asked, outcome, state = self.plan([FAIL], PlanSettings("rev-2", "", 7, 0))
        self.assertEqual((asked, outcome, state),
                         ([(LAB_BUILD, "rev-2")], (REGRESSION, "failure: Suite.grab"), UNKNOWN))

    def test_a_bench_out_of_service_gets_no_build_and_a_persons_word_wins(self):
        self.store.change("bench-a", MAINTENANCE, "new cable", by="ana", at=NOW)
        plan = HostPlan("bench-a", self.store, SETTINGS, NOW)
        self.assertEqual((plan.next, plan.outcome), (None, (
            OUT_OF_SERVICE, "not run: maintenance since 2027-01-15 08:00 UTC by ana: new cable")))
        self.setUp()
        self.good_bench()
        plan = HostPlan("bench-a", self.store, SETTINGS, NOW)
        self.store.change("bench-a", MAINTENANCE, "taken out meanwhile", by="ana")
        plan.take(BuildOutcome("failure", 1, failed=("Suite.grab",)))
        plan.take(BuildOutcome("failure", 2, failed=("Suite.grab",)))
        self.assertEqual((plan.outcome[0], plan.state()), (BENCH_FAULT, MAINTENANCE))


class RevisionVerdictTest(unittest.TestCase):
    def test_the_verdict_names_the_hosts_of_each_outcome(self):
        cases = [
            ("all passed", [("a", PASSED), ("b", PASSED)], 1,
             "passed", "passed on every healthy host: a, b"),
            ("a regression everywhere",
             [("a", REGRESSION), ("b", REGRESSION), ("c", OUT_OF_SERVICE)], 1,
             "regression", "regression on every healthy host: a, b; out of service: c"),
            ("a regression on one", [("a", PASSED), ("b", REGRESSION)], 1,
             "regression", "regression on b; passed on a"),
            ("a bench fault", [("a", PASSED), ("b", BENCH_FAULT), ("c", PASSED)], 1,
             "bench fault", "bench fault on b; passed on a, c"),
            ("flaky, and a host without an answer",
             [("a", FLAKY), ("b", PASSED), ("c", NOT_ANSWERED)], 1,
             "flaky", "flaky on a; passed on b; no answer from c"),
            ("too few healthy hosts", [("a", PASSED), ("b", BENCH_FAULT), ("c", NOT_ANSWERED)], 2,
             "inconclusive", "inconclusive: 1 healthy host answered, 2 needed; bench fault on b; "
                             "passed on a; no answer from c"),
            ("nobody answered", [("a", NOT_ANSWERED)], 1,
             "inconclusive", "inconclusive: 0 healthy hosts answered, 1 needed; no answer from a"),
        ]
        for label, outcomes, needed, word, headline in cases:
            with self.subTest(label):
                verdict = revision_verdict("r1", outcomes, needed)
                self.assertEqual((verdict.word, verdict.headline),
                                 (word, f"revision r1: {headline}"))

    def test_a_run_that_could_not_be_made_is_inconclusive_and_says_why(self):
        verdict = revision_verdict("r9", [("a", NOT_ANSWERED)], 1, "the master stopped")
        self.assertEqual((verdict.word, verdict.headline),
                         ("inconclusive",
                          "revision r9: inconclusive: the master stopped; no answer from a"))


if __name__ == "__main__":
    unittest.main()
