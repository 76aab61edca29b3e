"""Recording a report's verdicts as Buildbot test results, each set in one
batch, waited for: a result that the database refuses fails the caller
with the reason instead of an unhandled error after the step has ended
(Buildbot's own submitter records at the step's end and only logs a
failure). Durations go into Buildbot's `duration_ns` column, a 32-bit
integer on a database server: a test longer than it can hold (2.1 s) is
recorded without a duration, on every database alike; its time stays in
the report."""

from twisted.internet import defer

from .report import FAILED, INTERRUPTED, PASSED, SKIPPED

VERDICT_SET = ("googletest", "pass_fail", "boolean")
NOT_RUN_TO_A_VERDICT_SET = ("googletest: not run to a verdict", "stopped", "verdict")
LARGEST_DURATION_NS = 2**31 - 1


class RecordingError(Exception):
    """The database did not take the results; the text says why."""


@defer.inlineCallbacks
def record_verdicts(step, report):
    """Adds the report's tests to the step's build: those run to a verdict
    as passed ("1") or failed ("0"), the ones a stop cut short or left out
    in a set of their own."""
    builderid = yield step.build.getBuilderId()
    yield record_verdicts_in(step.master, (builderid, step.build.buildid, step.stepid), report)


@defer.inlineCallbacks
def record_verdicts_in(master, where, report):
    """The same for the step of any build: `where` is (builderid, buildid, stepid)."""
    judged = [test for test in report.tests if test.verdict in (PASSED, FAILED)]
    cut_short = [test for test in report.tests if test.verdict in (INTERRUPTED, SKIPPED)]
    passed = sum(test.verdict == PASSED for test in judged)
    try:
        yield _add_set(master, where, VERDICT_SET,
                       [_result(test, "1" if test.verdict == PASSED else "0") for test in judged],
                       passed, len(judged) - passed)
        if cut_short:
            yield _add_set(master, where, NOT_RUN_TO_A_VERDICT_SET,
                           [_result(test, test.verdict) for test in cut_short], None, None)
    except Exception as error:
        raise RecordingError(f"{type(error).__name__}: {error}") from error


@defer.inlineCallbacks
def _add_set(master, where, kind, rows, passed, failed):
    updates = master.data.updates
    builderid, buildid, stepid = where
    setid = yield updates.addTestResultSet(builderid, buildid, stepid, *kind)
    if rows:
        yield updates.addTestResults(builderid, setid, rows)
    yield updates.completeTestResultSet(setid, tests_passed=passed, tests_failed=failed)


def _result(test, value):
    row = {"value": value, "test_name": test.name}
    if test.file:
        row["test_code_path"] = test.file
    if test.line:
        row["line"] = test.line
    duration_ns = round(test.seconds * 1e9)
    if 0 <= duration_ns <= LARGEST_DURATION_NS:
        row["duration_ns"] = duration_ns
    return row
