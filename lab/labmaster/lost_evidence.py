"""A lost build's evidence, brought in when its host is back. A worker that
dies mid-run takes the build with it (Buildbot's `retry`), but its program
ends by SIGTERM (its parent-death signal, program_command.py), stops its
tools and writes its report into the run directory. The next build on that
host, before it empties the run directory, brings that report and the run
logs to the master and records them in the lost build, in a step of their
own.

Whose evidence it is rests on the build sequence: a builder runs on its one
host, one build at a time, and each build empties the run directory first;
so when the builder's build before this one was lost after its program
started, what the run directory holds is that program's."""

from buildbot.process import results
from twisted.internet import defer

from .record_results import FAILED_TESTS, NO_RESULTS, evidence_logs, report_properties
from .report import ReportError, read_report
from .test_result_recording import RecordingError, record_verdicts_in
from .worker_transfer import upload_directory, upload_file

# The mark the host build's step sets as it starts the program (program_run.py).
PROGRAM_STARTED = "program_started"
RECOVERED = "evidence_recovered"
STEP_NAME = "record test results (its host came back)"
# A program that got SIGTERM has written its report 3.5 s later; past this
# long after the loss, a report that is missing or cut short stays so.
PROGRAM_END_SECONDS = 10
LOOK_EVERY_SECONDS = 1


@defer.inlineCallbacks
def bring_in_lost_evidence(step, result_files, run_dir, blocksize):
    """`run_dir`: the run directory, relative to the step's working directory."""
    lost = yield _lost_build_before(step)
    if lost is None:
        return
    builder = step.getProperty("buildername")
    report_path = result_files.report_path(builder, lost["number"])
    logs_dir = result_files.logs_dir(builder, lost["number"])
    report = yield _written_report(step, lost, f"{run_dir}/report.xml", report_path, blocksize)
    yield upload_directory(step, f"{run_dir}/logs", logs_dir, blocksize)
    yield _record(step.master, lost, report, report_path, logs_dir)


@defer.inlineCallbacks
def _lost_build_before(step):
    """The builder's build before this one when it was lost after its
    program started and nothing of it was recorded; else None."""
    number = step.getProperty("buildnumber")
    if not number:
        return None
    builderid = yield step.build.getBuilderId()
    build = yield step.master.data.get(("builders", builderid, "builds", number - 1))
    if build is None or build["results"] != results.RETRY:
        return None
    properties = yield step.master.data.get(("builds", build["buildid"], "properties"))
    if (PROGRAM_STARTED not in properties or RECOVERED in properties
            or FAILED_TESTS in properties or NO_RESULTS in properties):
        return None
    return build


@defer.inlineCallbacks
def _written_report(step, lost, source, report_path, blocksize):
    """The report once the lost build's program has written it whole, or
    the ReportError of the last look."""
    deadline = lost["complete_at"].timestamp() + PROGRAM_END_SECONDS
    while True:
        yield upload_file(step, source, report_path, blocksize)
        try:
            return read_report(report_path)
        except ReportError as error:
            if step.master.reactor.seconds() >= deadline:
                return error
        yield _sleep(step.master.reactor, LOOK_EVERY_SECONDS)


def _sleep(reactor, seconds):
    waiting = defer.Deferred()
    reactor.callLater(seconds, waiting.callback, None)
    return waiting


@defer.inlineCallbacks
def _record(master, lost, report, report_path, logs_dir):
    updates = master.data.updates
    stepid, _, _ = yield updates.addStep(lost["buildid"], STEP_NAME)
    yield updates.startStep(stepid)
    if isinstance(report, ReportError):
        outcome, text = results.FAILURE, "no test results: no report"
        properties = {NO_RESULTS: f"no report (its host came back; no usable report: {report})"}
    else:
        outcome, text, properties = yield _record_report(master, lost, stepid, report,
                                                         report_path, logs_dir)
    properties[RECOVERED] = True
    for name, value in properties.items():
        yield updates.setBuildProperty(lost["buildid"], name, value, STEP_NAME)
    yield updates.setStepStateString(stepid, text)
    yield updates.finishStep(stepid, outcome, False)


@defer.inlineCallbacks
def _record_report(master, lost, stepid, report, report_path, logs_dir):
    outcome = results.FAILURE if report.failed() else results.SUCCESS
    text = f"recorded after its host came back: {len(report.tests)} tests"
    try:
        yield record_verdicts_in(master, (lost["builderid"], lost["buildid"], stepid), report)
    except RecordingError as error:
        outcome, text = results.FAILURE, f"the database refused the test results: {error}"
    logs = evidence_logs(report, report_path, logs_dir)
    for name, content in logs:
        logid = yield master.data.updates.addLog(stepid, name, "t")
        if content:
            yield master.data.updates.appendLog(
                logid, content if content.endswith("\n") else content + "\n")
        yield master.data.updates.finishLog(logid)
        yield master.data.updates.compressLog(logid)
    return outcome, text, report_properties(report, logs, logs_dir)
