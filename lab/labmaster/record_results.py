"""The last part of the host build's step, for a build whose program
started: it brings the run logs and the report to the master
(`results/BUILDER/BUILD/`; the run logs first, so a program that wrote no
report still has them brought in; without a log of the upload), and
records the report in Buildbot: a pass/fail test result per test that ran
to a verdict, the tests that a stop cut short or left out in a set of their
own (as `interrupted` and `skipped`, never as failed; results the database
refuses fail the step, with the reason), the report and each test's run log
as logs of the step, and the build properties that the lab summary reads
(the board pair the report names, the failed tests, why there are no
results, the bench's identity)."""

import os

from buildbot.process import results
from twisted.internet import defer

from .bench_identity import HASH_FILE, identity_of
from .bench_identity import PROPERTY as IDENTITY
from .master_files import names_in
from .report import FAILED, INTERRUPTED, PASSED, SKIPPED, ReportError, read_report
from .test_result_recording import RecordingError, record_verdicts
from .worker_transfer import upload_directory, upload_file

# Build properties the lab summary reads.
TVG_UNIT, R7_UNIT, FAILED_TESTS, NO_RESULTS = "tvg_unit", "r7_unit", "failed_tests", "no_results"


@defer.inlineCallbacks
def record_results(step, result_files, logs_dir, report_source, blocksize):
    """`logs_dir`, `report_source`: the run logs' directory and the report on
    the worker, relative to the step's working directory. Returns the
    step's result; its description says what was recorded."""
    builder, number = step.getProperty("buildername"), step.getProperty("buildnumber")
    report_path = result_files.report_path(builder, number)
    uploaded_logs = result_files.logs_dir(builder, number)
    yield upload_directory(step, logs_dir, uploaded_logs, blocksize)
    yield upload_file(step, report_source, report_path, blocksize)
    try:
        report = read_report(report_path)
    except ReportError as error:
        return (yield no_results(step, "no report", f"no usable report: {error}",
                                 results.FAILURE))
    refused = None
    try:
        yield record_verdicts(step, report)
    except RecordingError as error:
        refused = str(error)
    logs = evidence_logs(report, report_path, uploaded_logs)
    for name, text in logs:
        yield step.addCompleteLog(name, text)
    for name, value in report_properties(report, logs, uploaded_logs).items():
        step.setProperty(name, value, step.name, runtime=True)
    if refused is not None:
        # The report and the run logs are there; only the database lacks the verdicts.
        return (yield no_results(step, "not recorded", "the database refused the test "
                                 f"results: {refused}", results.FAILURE))
    step.descriptionDone = [_counts(report)]
    return results.FAILURE if report.failed() else results.SUCCESS


@defer.inlineCallbacks
def no_results(step, headline, why, outcome):
    """Says in the step why its build has no test results; returns `outcome`."""
    yield step.addCompleteLog("error", f"no test results: {why}\n")
    step.setProperty(NO_RESULTS, f"{headline} ({why})", step.name, runtime=True)
    step.descriptionDone = [f"no test results: {headline}"]
    return outcome


def evidence_logs(report, report_path, logs_dir):
    """(name, text) of each log a build's evidence makes: the report, and
    each test's run log under the test's name, then the run logs that no
    test names (a program published before the tests recorded their
    run_log property)."""
    logs = [("report.xml", _read(report_path))]
    linked = set()
    for test in report.tests:
        if test.run_log:
            name = os.path.basename(test.run_log)
            linked.add(name)
            logs.append((test.name, _read(os.path.join(logs_dir, name))))
    logs += [(name, _read(os.path.join(logs_dir, name)))
             for name in sorted(set(names_in(logs_dir)) - linked - {HASH_FILE})]
    return logs


def report_properties(report, logs, logs_dir):
    """The build properties the lab reads from a build's evidence; `logs`:
    its evidence_logs, whose run logs hold the boards' identity."""
    run_logs = [text for _, text in logs[1:]]
    properties = {FAILED_TESTS: report.failed(), IDENTITY: identity_of(run_logs, logs_dir)}
    pair = report.pair()
    if pair is not None:
        properties.update({TVG_UNIT: pair.tvg, R7_UNIT: pair.r7})
    return properties


def _counts(report):
    verdicts = [test.verdict for test in report.tests]
    counts = [f"{verdicts.count(kind)} {kind}" for kind in (PASSED, FAILED, INTERRUPTED, SKIPPED)
              if verdicts.count(kind)]
    return ", ".join(counts) or "no test ran"


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except OSError as error:
        return f"(not uploaded: {error})\n"
