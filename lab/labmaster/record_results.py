"""The host build's last step. For a build whose program started, it brings
the run logs and the report to the master (`results/BUILDER/BUILD/`; the run
logs first, so a program that wrote no report still has them brought in;
one step for both and the recording, and no log of the upload, since every
step and every log costs the master database work). It records the report
in Buildbot: a pass/fail test result per test that ran to a verdict, the
tests that a stop cut short or left out in a set of their own (as
`interrupted` and `skipped`, never as failed; results the database refuses
fail the step, with the reason), the report and each test's
run log as logs of the step, and the build properties that the lab summary
reads (the board pair the report names, the failed
tests, why there are no results, the bench's identity)."""

import os

from buildbot.process import buildstep, results
from twisted.internet import defer, error
from twisted.python.failure import Failure

from .bench_identity import HASH_FILE, read_identity
from .bench_identity import PROPERTY as IDENTITY
from .master_files import names_in
from .program_run import program_started
from .report import FAILED, INTERRUPTED, PASSED, SKIPPED, ReportError, read_report
from .test_result_recording import RecordingError, record_verdicts
from .worker_transfer import upload_directory, upload_file

# Build properties the lab summary reads.
TVG_UNIT, R7_UNIT, FAILED_TESTS, NO_RESULTS = "tvg_unit", "r7_unit", "failed_tests", "no_results"


class RecordTestResults(buildstep.BuildStep):
    name = "record test results"
    alwaysRun = True
    # A failed test or a missing report fails the build.
    flunkOnFailure = True

    def __init__(self, result_files, logs_dir, report, blocksize, **kwargs):
        """`logs_dir`, `report`: the run logs' directory and the report on the
        worker, relative to the build's directory."""
        super().__init__(**kwargs)
        self.result_files = result_files
        self.sources = (logs_dir, report)
        self.blocksize = blocksize

    @defer.inlineCallbacks
    def run(self):
        if not program_started(self):
            why = yield self._why_not_run()
            return (yield self._no_results("the program did not run", why, results.SKIPPED))
        builder, number = self.getProperty("buildername"), self.getProperty("buildnumber")
        yield self._upload(builder, number)
        try:
            report = read_report(self.result_files.report_path(builder, number))
        except ReportError as error:
            return (yield self._no_results("no report", f"no usable report: {error}",
                                           results.FAILURE))
        refused = None
        try:
            yield record_verdicts(self, report)
        except RecordingError as error:
            refused = str(error)
        for name, text in evidence_logs(report, self.result_files.report_path(builder, number),
                                        self.result_files.logs_dir(builder, number)):
            yield self.addCompleteLog(name, text)
        properties = report_properties(report, self.result_files.logs_dir(builder, number))
        for name, value in properties.items():
            self.setProperty(name, value, self.name, runtime=True)
        if refused is not None:
            # The report and the run logs are there; only the database lacks the verdicts.
            return (yield self._no_results("not recorded", "the database refused the test "
                                           f"results: {refused}", results.FAILURE))
        self.descriptionDone = [_counts(report)]
        return results.FAILURE if report.failed() else results.SUCCESS

    def _maybe_interrupt_cmd(self, reason):
        """A stop lets the uploads end: the worker answers an upload cut short
        with an unpack of a broken archive that it cannot report, and the
        step would wait for it for ever. Only a lost connection ends them
        at once (and a worker that stays silent loses its connection,
        worker_contact.py)."""
        if isinstance(reason, Failure) and reason.check(error.ConnectionLost):
            return super()._maybe_interrupt_cmd(reason)
        return defer.succeed(None)

    @defer.inlineCallbacks
    def _upload(self, builder, number):
        """A missing report or logs directory is left out; reading the report
        and the run logs says so."""
        logs_dir, report = self.sources
        yield upload_directory(self, logs_dir, self.result_files.logs_dir(builder, number),
                               self.blocksize)
        yield upload_file(self, report, self.result_files.report_path(builder, number),
                          self.blocksize)

    @defer.inlineCallbacks
    def _no_results(self, headline, why, outcome):
        yield self.addCompleteLog("error", f"no test results: {why}\n")
        self.setProperty(NO_RESULTS, f"{headline} ({why})", self.name, runtime=True)
        self.descriptionDone = [f"no test results: {headline}"]
        return outcome

    @defer.inlineCallbacks
    def _why_not_run(self):
        """The first step of this build that did not succeed, with its text."""
        for step in (yield self.master.data.get(("builds", self.build.buildid, "steps"))):
            if step["results"] not in (None, results.SUCCESS):
                return f"{step['name']}: {step['state_string']}"
        return "the build ended before the program"



def evidence_logs(report, report_path, logs_dir):
    """(name, text) of each log a build's evidence makes: the report, and
    each test's run log under the test's name."""
    logs = [("report.xml", _read(report_path))]
    linked = set()
    for test in report.tests:
        if test.run_log:
            name = os.path.basename(test.run_log)
            linked.add(name)
            logs.append((test.name, _read(os.path.join(logs_dir, name))))
    # Run logs that no test names: a program published before the tests
    # recorded their run_log property.
    logs += [(name, _read(os.path.join(logs_dir, name)))
             for name in sorted(set(names_in(logs_dir)) - linked - {HASH_FILE})]
    return logs


def report_properties(report, logs_dir):
    """The build properties the lab reads from a build's evidence."""
    properties = {FAILED_TESTS: report.failed(), IDENTITY: read_identity(logs_dir)}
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
