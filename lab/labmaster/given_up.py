"""What the lab has stopped waiting for. A lab run marks its host requests
with its own build id (the property `lab_build`) and says here while it
runs; once it answers for a host it gives up on that host's request, and
once it ends, on all of them.

- No request given up is ever started again: Buildbot reruns a request
  whose build was lost, and a cancel does not take on a request that a
  build holds, so each host builder asks `may_start` first, which cancels
  such a request instead (also one of a lab run that this master does not
  know as running, as after a restart).
- A host build given up on that still ends (its stop arrived late, or its
  program had ended before) is recorded as late: the property `late` on it
  and in the lab run's `host_builds`, and its state says so; its report is
  recorded by its own last step as in any build."""

from buildbot.process import results
from buildbot.util import service
from twisted.internet import defer
from twisted.python import log

NAME = "lab_given_up"
LAB_BUILD = "lab_build"
LATE = "late"
# The lab run's property that maps each host to its answer (lab_run.py).
HOST_BUILDS = "host_builds"
NOT_RUN_SET = "googletest: not run to a verdict"


class GivenUp(service.BuildbotService):
    name = NAME

    def checkConfig(self):
        pass

    def reconfigService(self):
        self.running_labs = getattr(self, "running_labs", set())
        self.requests = getattr(self, "requests", set())
        self.builds = getattr(self, "builds", {})
        # Late verdicts of lab runs still writing their summary.
        self.late = getattr(self, "late", {})
        return defer.succeed(None)

    @defer.inlineCallbacks
    def startService(self):
        yield super().startService()
        self.consumer = yield self.master.mq.startConsuming(self._build_ended,
                                                            ("builds", None, "finished"))

    def stopService(self):
        self.consumer.stopConsuming()
        return super().stopService()

    def lab_started(self, lab_buildid):
        self.running_labs.add(lab_buildid)

    def lab_ended(self, lab_buildid, requests):
        self.running_labs.discard(lab_buildid)
        self.requests.update(requests)

    def late_verdict(self, lab_buildid, worker):
        """The verdict of the host's build that ended after the lab run had
        given up on it, while that lab run still ran; None if none did."""
        return self.late.pop((lab_buildid, worker), None)

    def give_up(self, request, running, lab_build, worker, answer):
        """`running`: the request's builds that have not ended; each that
        still ends is late for `lab_build` (a build dict), whose answer for
        `worker` was `answer`."""
        self.requests.add(request)
        for build in running:
            self.builds[build["buildid"]] = (lab_build, worker, answer)

    @defer.inlineCallbacks
    def may_start(self, builder, _worker_for_builder, request):
        lab_build = request.properties.getProperty(LAB_BUILD)
        if lab_build is None or (lab_build in self.running_labs
                                 and request.id not in self.requests):
            return True
        why = f"lab run build {lab_build} no longer waits for this host"
        log.msg(f"{builder.name}: request {request.id} not started again: {why}")
        yield self.master.data.control("cancel", {"reason": why},
                                       ("buildrequests", request.id))
        return False

    @defer.inlineCallbacks
    def _build_ended(self, _key, build):
        given_up = self.builds.pop(build["buildid"], None)
        if given_up is None:
            return
        lab_build, worker, answer = given_up
        try:
            yield self._record_late(build, lab_build, worker, answer)
        except Exception as error:  # the build has ended whatever this says
            log.err(error, f"recording build {build['buildid']} as late")

    @defer.inlineCallbacks
    def _record_late(self, build, lab_build, worker, answer):
        verdict = yield self._verdict(build)
        late = {"lab_run": lab_build["number"], "answered": answer, "verdict": verdict}
        updates = self.master.data.updates
        yield updates.setBuildProperty(build["buildid"], LATE, late, "lab run")
        yield updates.setBuildStateString(
            build["buildid"], f"late for lab run #{lab_build['number']}: {verdict}")
        properties = yield self.master.data.get(("builds", lab_build["buildid"], "properties"))
        host_builds = properties.get(HOST_BUILDS, [None])[0]
        if host_builds and worker in host_builds:
            host_builds[worker][LATE] = verdict
            yield updates.setBuildProperty(lab_build["buildid"], HOST_BUILDS, host_builds,
                                           "lab run")
        elif lab_build["buildid"] in self.running_labs:
            self.late[(lab_build["buildid"], worker)] = verdict

    @defer.inlineCallbacks
    def _verdict(self, build):
        """What the late build's report says: cancelled when its program was
        stopped, else whether its tests passed; without a report, how the
        build ended."""
        sets = yield self.master.data.get(("builds", build["buildid"], "test_result_sets"))
        if any(item["description"] == NOT_RUN_SET for item in sets):
            return "cancelled"
        judged = [item for item in sets if item["complete"]]
        if judged:
            failed = sum(item["tests_failed"] or 0 for item in judged)
            return "failure" if failed else "success"
        return results.statusToString(build["results"])


def may_start(builder, worker_for_builder, request):
    """A host builder's `canStartBuild`: the service of the master running now
    (a reconfiguration builds new objects but keeps the running services)."""
    given_up = builder.master.service_manager.namedServices[NAME]
    return given_up.may_start(builder, worker_for_builder, request)
