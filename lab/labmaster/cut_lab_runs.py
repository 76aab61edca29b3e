"""A lab run that the master's death cut (a crash, a kill) ends with an
answer that says so once the master is back, and runs no more.

When the master starts again, Buildbot ends what the dead master left
running as `retry` and would start the lab run's request again, which would
run every host again for nobody. The lab builder asks `may_start_lab`
first: a request whose build ended as `retry` is such a cut run. Its
request and the host requests it left waiting are cancelled, and the cut
lab build gets its summary ("the master stopped during the lab run", with
what each host's builds came to) and ends again as failed, which the
reporters tell. Only a master that stopped without ending its builds leaves
a lab build as `retry`: the lab builder runs on the master's own worker. (A
master that shuts down cleanly stops the lab run, which writes the same
words itself and ends as cancelled.)"""

from buildbot.data import resultspec
from buildbot.process import results
from buildbot.util import service
from twisted.internet import defer
from twisted.python import log

from .bench_health import HealthStore
from .description import LAB_BUILDER
from .host_outcome import BuildProperties, build_properties, reported_pair
from .lab_run import HOST_BUILDS, LAB_VERDICT, MASTER_STOPPED
from .lab_run_report import SUMMARY_LOG, triggered_builds
from .record_results import FAILED_TESTS, NO_RESULTS
from .resolve_program import PROPERTY as PROGRAM_REVISION
from .revision_verdict import revision_verdict
from .summary import NO_BUILD, HostVerdict, summary_text

NAME = "lab_cut_runs"
LAB_STEP = "run every host"
ANSWER_SOURCE = "the master's return"


class CutLabRuns(service.BuildbotService):
    name = NAME

    def checkConfig(self, hosts, min_healthy_hosts, master_dir):
        pass

    def reconfigService(self, hosts, min_healthy_hosts, master_dir):
        self.hosts = hosts
        self.min_healthy_hosts = min_healthy_hosts
        self.health = HealthStore(master_dir)
        return defer.succeed(None)

    @defer.inlineCallbacks
    def may_start(self, request):
        builds = yield self.master.data.get(("buildrequests", request.id, "builds"))
        cut = [build for build in builds if build["results"] == results.RETRY]
        if not cut:
            return True
        why = f"{MASTER_STOPPED} #{cut[-1]['number']}; it is not run again"
        log.msg(f"{LAB_BUILDER}: request {request.id} not started again: {why}")
        yield self.master.data.control("cancel", {"reason": why}, ("buildrequests", request.id))
        for build in cut:
            try:
                yield self._answer(build)
            except Exception as error:  # the request stays cancelled whatever this says
                log.err(error, f"answering the cut lab run {build['buildid']}")
        return False

    @defer.inlineCallbacks
    def _answer(self, lab_build):
        yield self._cancel_waiting(lab_build)
        host_builds = yield triggered_builds(self.master, lab_build["buildid"])
        step = yield self._lab_step(lab_build)
        logs = yield self.master.data.get(("steps", step, "logs"))
        if not any(item["name"] == SUMMARY_LOG for item in logs):
            yield self._write_summary(lab_build, step, host_builds)
        yield self.master.data.updates.finishBuild(lab_build["buildid"], results.FAILURE)

    @defer.inlineCallbacks
    def _cancel_waiting(self, lab_build):
        why = f"{MASTER_STOPPED} #{lab_build['number']}"
        for buildset in (yield self.master.data.get(("buildsets",), filters=[
                resultspec.Filter("parent_buildid", "eq", [lab_build["buildid"]])])):
            for request in (yield self.master.data.get(("buildrequests",), filters=[
                    resultspec.Filter("buildsetid", "eq", [buildset["bsid"]]),
                    resultspec.Filter("complete", "eq", [False])])):
                yield self.master.data.control("cancel", {"reason": why},
                                               ("buildrequests", request["buildrequestid"]))

    @defer.inlineCallbacks
    def _lab_step(self, lab_build):
        steps = yield self.master.data.get(("builds", lab_build["buildid"], "steps"))
        for step in steps:
            if step["name"] == LAB_STEP:
                return step["stepid"]
        stepid, _, _ = yield self.master.data.updates.addStep(lab_build["buildid"], LAB_STEP)
        yield self.master.data.updates.startStep(stepid)
        yield self.master.data.updates.finishStep(stepid, results.RETRY, False)
        return stepid

    @defer.inlineCallbacks
    def _write_summary(self, lab_build, step, host_builds):
        properties = yield build_properties(self.master, lab_build)
        builders = yield self.master.data.get(("builders",))
        names = {item["builderid"]: item["name"] for item in builders}
        rows, outcomes = [], []
        reader = BuildProperties(self.master)
        for host in self.hosts:
            builds = sorted((build for build in host_builds
                             if names.get(build["builderid"]) == host.worker),
                            key=lambda build: build["number"])
            rows.append((yield self._row(host, builds, reader)))
            outcomes.append((host.worker, "passed" if rows[-1].verdict == "success"
                             else "not answered"))
        revision = properties.get(PROGRAM_REVISION) or properties.get("revision") or "(the newest)"
        verdict = revision_verdict(revision, outcomes, self.min_healthy_hosts, MASTER_STOPPED)
        updates = self.master.data.updates
        logid = yield updates.addLog(step, SUMMARY_LOG, "t")
        yield updates.appendLog(logid, summary_text(verdict.headline, rows))
        yield updates.finishLog(logid)
        yield updates.compressLog(logid)
        yield updates.setStepStateString(step, verdict.headline)
        yield updates.setBuildProperty(lab_build["buildid"], LAB_VERDICT,
                                       {"word": verdict.word, "headline": verdict.headline},
                                       ANSWER_SOURCE)
        yield updates.setBuildProperty(lab_build["buildid"], HOST_BUILDS, {
            row.host.worker: {"verdict": row.word(), "answer": row.verdict,
                              "health": row.health, "outcome": outcome,
                              "buildids": [build["buildid"] for build in host_builds
                                           if names.get(build["builderid"]) == row.host.worker]}
            for row, (_, outcome) in zip(rows, outcomes)}, ANSWER_SOURCE)

    @defer.inlineCallbacks
    def _row(self, host, builds, reader):
        health = self.health.record(host.worker).state
        if not builds:
            return HostVerdict(host, None, "not run: the master stopped before its build",
                               health=health, no_pair=NO_BUILD)
        last = builds[-1]
        if last["results"] == results.RETRY:
            text = f"cut: the master stopped during build #{last['number']}"
        else:
            value = yield reader.of(last)
            failed = ", ".join(value.get(FAILED_TESTS, ())) or value.get(NO_RESULTS, "")
            text = results.statusToString(last["results"])
            if last["results"] == results.FAILURE and failed:
                text += f": {failed}"
        pair, no_pair = yield reported_pair(reader, builds)
        return HostVerdict(host, pair, text, health=health, no_pair=no_pair)


def may_start_lab(builder, _worker_for_builder, request):
    """The lab builder's `canStartBuild`: the service of the master running
    now (a reconfiguration builds new objects but keeps the running services)."""
    return builder.master.service_manager.namedServices[NAME].may_start(request)
