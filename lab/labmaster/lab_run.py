"""The lab run's step: it requests every host's build for one revision,
waits for each at most the lab's limit (from that host's own start,
host_deadlines.py), and writes the summary (log `summary`): each host, the
board pair its report names, and its answer, whatever happened. A host
still unanswered at the limit, or whose worker went silent, has its build
stopped or its request cancelled, and is given up (given_up.py), so nothing
of the run is left waiting or starts again.

The step uses Buildbot's data API only: it adds the host builds' buildset
itself, reads their builds and workers, and stops or cancels through the
API's controls. The property `host_builds` maps each host to its answer and
its builds' ids, for the page and the reporters."""

from buildbot.process import buildstep, results
from twisted.internet import defer

from . import given_up, worker_contact
from .description import Pair
from .host_answer import Answer, host_answer
from .host_deadlines import HostDeadlines
from .record_results import FAILED_TESTS, NO_RESULTS, R7_UNIT, TVG_UNIT
from .resolve_program import PROPERTY as PROGRAM_REVISION
from .summary import HostVerdict, headline, summary_text
from .wakeup import Wakeup

HOST_BUILDS = "host_builds"


class RunLabHosts(buildstep.BuildStep):
    def __init__(self, hosts, wait_seconds, **kwargs):
        super().__init__(**kwargs)
        self.hosts = hosts
        self.wait_seconds = wait_seconds
        self.headline = None
        self.wakeup = None

    @defer.inlineCallbacks
    def run(self):
        self.wakeup = Wakeup(self.master.reactor)
        self.given_up = self.master.service_manager.namedServices[given_up.NAME]
        self.contact = self.master.service_manager.namedServices[worker_contact.NAME]
        revision = self.getProperty(PROGRAM_REVISION)
        self.given_up.lab_started(self.build.buildid)
        requests = {}
        try:
            requests = yield self._request_host_builds(revision)
            return (yield self._answer_every_host(revision, requests))
        finally:
            self.given_up.lab_ended(self.build.buildid, requests.values())

    @defer.inlineCallbacks
    def _answer_every_host(self, revision, requests):
        try:
            answers = yield self._wait_for_answers(requests)
        except Exception:
            # Whatever broke the wait, no host build of this run goes on alone.
            for request in requests.values():
                yield self._end_request(request, (yield self._builds_of(request)))
            raise
        verdicts = []
        for host in self.hosts:
            verdicts.append((yield self._verdict(host, answers[host.worker])))
        self.headline = headline(revision, verdicts)
        yield self.addCompleteLog("summary", summary_text(revision, verdicts))
        yield self._record_host_builds(requests, answers)
        if self.stopped:
            return results.CANCELLED
        passed = all(item.verdict == "success" for item in verdicts)
        return results.SUCCESS if passed else results.FAILURE

    def getResultSummary(self):
        if self.headline is None:
            return super().getResultSummary()
        return {"step": self.headline}

    @defer.inlineCallbacks
    def _request_host_builds(self, revision):
        """The build request id of each host."""
        builders = yield self.master.data.get(("builders",))
        builder_id = {builder["name"]: builder["builderid"] for builder in builders}
        _, requests = yield self.master.data.updates.addBuildset(
            waited_for=True, scheduler="lab",
            sourcestamps=[{"codebase": "", "repository": "", "branch": "", "project": "",
                           "revision": revision}],
            reason=f"lab run #{self.build.number}",
            properties={PROGRAM_REVISION: (revision, "lab run"),
                        given_up.LAB_BUILD: (self.build.buildid, "lab run")},
            builderids=[builder_id[host.worker] for host in self.hosts],
            parent_buildid=self.build.buildid, parent_relationship="lab run")
        return {host.worker: requests[builder_id[host.worker]] for host in self.hosts}

    @defer.inlineCallbacks
    def _wait_for_answers(self, requests):
        """Looks at every host once, then at a host only when one of its
        builds ends or its worker goes silent (only those answer before its
        limit), and at every host still unanswered once its limit is
        reached or the run is stopped."""
        answers = {}
        deadlines = HostDeadlines(self.master.reactor, self.wait_seconds, requests)
        changed = set(requests)
        worker_of_request = {request: worker for worker, request in requests.items()}
        consumers = [
            (yield self.master.mq.startConsuming(
                self._on_build_end(worker_of_request, changed), ("builds", None, "finished"))),
            (yield self.master.mq.startConsuming(
                self._on_build_start(worker_of_request, deadlines), ("builds", None, "new")))]
        stop_listening = self.contact.on_silence(self._on_silence(requests, changed))
        try:
            while len(answers) < len(requests):
                unanswered = [worker for worker in requests if worker not in answers]
                late = {worker for worker in unanswered
                        if deadlines.out_of_time(worker) or self.stopped}
                looked_at = [worker for worker in unanswered if worker in late | changed]
                changed.clear()
                for worker in looked_at:
                    answer = yield self._answer(worker, requests[worker], worker in late)
                    if answer is not None:
                        answers[worker] = answer
                unanswered = [worker for worker in requests if worker not in answers]
                # A build's end or a stop while looking finds no one waiting.
                if unanswered and not changed and not self.stopped:
                    yield self.wakeup.after(deadlines.seconds_to_next(unanswered))
        finally:
            for consumer in consumers:
                consumer.stopConsuming()
            stop_listening()
            self.wakeup.cancel()
        return answers

    def _on_build_end(self, worker_of_request, changed):
        def note(_key, build):
            worker = worker_of_request.get(build["buildrequestid"])
            if worker is not None:
                changed.add(worker)
                self.wakeup.wake()
        return note

    def _on_build_start(self, worker_of_request, deadlines):
        def note(_key, build):
            worker = worker_of_request.get(build["buildrequestid"])
            if worker is not None:
                deadlines.build_started(worker)
        return note

    def _on_silence(self, requests, changed):
        def note(worker):
            if worker in requests:
                changed.add(worker)
                self.wakeup.wake()
        return note

    def interrupt(self, reason):
        stopping = super().interrupt(reason)
        if self.wakeup is not None:
            self.wakeup.wake()
        return stopping

    @defer.inlineCallbacks
    def _answer(self, worker, request, out_of_time):
        builds = yield self._builds_of(request)
        # Whether the worker is connected matters only to a host without a build.
        connected = False
        if out_of_time:
            connected = yield self._connected(worker)
        silent_since = (self.contact.last_word(worker) if self.contact.unreachable(worker)
                        else None)
        answer = host_answer(builds, connected, out_of_time, self._wait_text(), silent_since)
        if answer is not None and answer.verdict != "unreachable" and not out_of_time:
            return answer
        if answer is not None:
            # An ended build has completed its request; only the limit, a
            # stop or a silent worker leaves a build running or a request waiting.
            running = [build for build in builds if not build["complete"]]
            lab_build = {"buildid": self.build.buildid, "number": self.build.number}
            self.given_up.give_up(request, running, lab_build, worker, answer.verdict)
            yield self._end_request(request, builds)
        if answer is not None and self.stopped and answer.verdict in ("timeout", "offline"):
            answer = Answer("cancelled", answer.build, "the lab run was stopped")
        return answer

    @defer.inlineCallbacks
    def _end_request(self, request, builds):
        """Nothing of an answered host keeps running or waiting: a rerun not
        yet started is cancelled, a build still running is stopped."""
        reason = (f"lab run #{self.build.number} was stopped" if self.stopped else
                  f"lab run #{self.build.number} no longer waits for this host")
        for build in builds:
            if not build["complete"]:
                yield self.master.data.control("stop", {"reason": reason},
                                               ("builds", build["buildid"]))
        request_state = yield self.master.data.get(("buildrequests", request))
        if not request_state["complete"]:
            yield self.master.data.control("cancel", {"reason": reason},
                                           ("buildrequests", request))

    @defer.inlineCallbacks
    def _builds_of(self, request):
        builds = yield self.master.data.get(("buildrequests", request, "builds"))
        return sorted(builds, key=lambda build: build["number"])

    @defer.inlineCallbacks
    def _connected(self, worker):
        item = yield self.master.data.get(("workers", worker))
        return bool(item and item["connected_to"])

    def _wait_text(self):
        minutes = self.wait_seconds / 60
        return f"{minutes:g} min" if minutes >= 1 else f"{self.wait_seconds:g} s"

    @defer.inlineCallbacks
    def _verdict(self, host, answer):
        if answer.build is None:
            return HostVerdict(host, None, answer.verdict, answer.detail)
        properties = yield self.master.data.get(("builds", answer.build["buildid"],
                                                 "properties"))
        value = {name: item[0] for name, item in properties.items()}
        pair = None
        if TVG_UNIT in value and R7_UNIT in value:
            pair = Pair(value[TVG_UNIT], value[R7_UNIT])
        detail = answer.detail
        if answer.verdict == "failure" and not detail:
            detail = ", ".join(value.get(FAILED_TESTS, ())) or value.get(NO_RESULTS, "")
        return HostVerdict(host, pair, answer.verdict, detail)

    @defer.inlineCallbacks
    def _record_host_builds(self, requests, answers):
        recorded = {}
        for worker, request in requests.items():
            builds = yield self._builds_of(request)
            recorded[worker] = {"verdict": answers[worker].verdict,
                                "buildids": [build["buildid"] for build in builds]}
            late = self.given_up.late_verdict(self.build.buildid, worker)
            if late is not None:
                recorded[worker][given_up.LATE] = late
        self.setProperty(HOST_BUILDS, recorded, self.name, runtime=True)
