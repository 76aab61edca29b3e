"""A master-side step that records a host build's uploaded report in
Buildbot: one pass/fail test result per test that ran, the report and each
test's run log as logs of the step, and the build properties that the lab
summary reads (the board pair the report names and the failed tests)."""

import os

from buildbot.process import buildstep, results
from twisted.internet import defer

from .report import FAILED, PASSED, SKIPPED, ReportError, read_report

# Build properties the lab summary reads.
TVG_UNIT, R7_UNIT, FAILED_TESTS = "tvg_unit", "r7_unit", "failed_tests"


class RecordTestResults(buildstep.BuildStep):
    name = "record test results"
    alwaysRun = True

    def __init__(self, result_files, **kwargs):
        super().__init__(**kwargs)
        self.result_files = result_files

    @defer.inlineCallbacks
    def run(self):
        builder, number = self.getProperty("buildername"), self.getProperty("buildnumber")
        try:
            report = read_report(self.result_files.report_path(builder, number))
        except ReportError as error:
            yield self.addCompleteLog("error", f"no usable report: {error}\n")
            self.descriptionDone = ["no report"]
            return results.FAILURE
        yield self._add_test_results(report)
        yield self._add_logs(report, self.result_files.report_path(builder, number),
                             self.result_files.logs_dir(builder, number))
        self._set_properties(report)
        self.descriptionDone = [_counts(report)]
        return results.FAILURE if report.failed() else results.SUCCESS

    @defer.inlineCallbacks
    def _add_test_results(self, report):
        setid = yield self.addTestResultSet("googletest", "pass_fail", "boolean")
        for test in report.tests:
            if test.verdict == SKIPPED:
                continue
            self.addTestResult(setid, "1" if test.verdict == PASSED else "0",
                               test_name=test.name, test_code_path=test.file or None,
                               line=test.line or None, duration_ns=int(test.seconds * 1e9))

    @defer.inlineCallbacks
    def _add_logs(self, report, report_path, logs_dir):
        yield self.addCompleteLog("report.xml", _read(report_path))
        linked = set()
        for test in report.tests:
            if test.run_log:
                name = os.path.basename(test.run_log)
                linked.add(name)
                yield self.addCompleteLog(test.name, _read(os.path.join(logs_dir, name)))
        # Run logs that no test names: a program published before the tests
        # recorded their run_log property.
        for name in sorted(set(_listing(logs_dir)) - linked):
            yield self.addCompleteLog(name, _read(os.path.join(logs_dir, name)))

    def _set_properties(self, report):
        pair = report.pair()
        if pair is not None:
            self.setProperty(TVG_UNIT, pair.tvg, self.name, runtime=True)
            self.setProperty(R7_UNIT, pair.r7, self.name, runtime=True)
        self.setProperty(FAILED_TESTS, report.failed(), self.name, runtime=True)


def _counts(report):
    verdicts = [test.verdict for test in report.tests]
    counts = [f"{verdicts.count(kind)} {kind}" for kind in (PASSED, FAILED, SKIPPED)
              if verdicts.count(kind)]
    return ", ".join(counts) or "no test ran"


def _listing(directory):
    try:
        return os.listdir(directory)
    except OSError:
        return []


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except OSError as error:
        return f"(not uploaded: {error})\n"
