"""The lab run's step: it asks every host in service for its builds of one
revision (a health check first where one is due, the lab build, its reruns
and a health check after a failure: host_plan.py), waits for each build at
most the lab's limit (from that build's own start, host_deadlines.py), and
writes the summary (log `summary`): the verdict about the revision, and each
host, the board pair its report names, its health and its answer, whatever
happened. A host still unanswered at the limit, or whose worker went silent
(worker_contact.py), has its build stopped or its request cancelled, and is
given up (given_up.py), so nothing of the run is left waiting or starts again.

The step uses Buildbot's data API only: it adds the host builds' buildsets
itself, reads their builds and workers, and stops or cancels through the
API's controls. The property `host_builds` maps each host to its answer,
its health and its builds' ids, and `lab_verdict` holds the verdict, for
the page and the reporters."""

from buildbot.process import buildstep, results
from twisted.internet import defer

from . import given_up, worker_contact
from .bench_health import HealthStore
from .host_answer import Answer, host_answer
from .host_deadlines import HostDeadlines
from .host_outcome import BuildProperties, build_outcome, reported_pair, wait_until_ended
from .host_plan import (BENCH_FAULT, FLAKY, NOT_ANSWERED, PASSED, REGRESSION, HostPlan,
                        PlanSettings)
from .identity_notes import identity_notes
from .master_files import ProgramStoreError
from .resolve_program import MISSING_PROGRAM
from .resolve_program import PROPERTY as PROGRAM_REVISION
from .revision_verdict import INCONCLUSIVE, revision_verdict
from .step_summary import keeps_its_last_summary
from .summary import NO_BUILD, HostVerdict, summary_text
from .suspect_results import flag_suspect_results
from .wakeup import Wakeup

HOST_BUILDS, LAB_VERDICT, PURPOSE = "host_builds", "lab_verdict", "lab_purpose"
# A revision that passed with a bench fault or a flaky test still needs a look.
RESULTS = {PASSED: results.SUCCESS, FLAKY: results.WARNINGS, BENCH_FAULT: results.WARNINGS,
           REGRESSION: results.FAILURE, INCONCLUSIVE: results.FAILURE}
MASTER_STOPPED = "the master stopped during the lab run"


class RunLabHosts(buildstep.BuildStep):
    # A bench fault, a flaky test or a host without an answer makes the lab
    # build's result "warnings", which the reporters tell.
    warnOnWarnings = True

    def __init__(self, hosts, wait_seconds, store, health, master_dir, **kwargs):
        """`store`: the program store; `health`: the description's HealthSettings."""
        super().__init__(**kwargs)
        self.hosts = hosts
        self.wait_seconds = wait_seconds
        self.store = store
        self.health = health
        self.master_dir = master_dir
        self.headline = None
        self.wakeup = None

    @keeps_its_last_summary
    @defer.inlineCallbacks
    def run(self):
        self.wakeup = Wakeup(self.master.reactor)
        self.given_up = self.master.service_manager.namedServices[given_up.NAME]
        self.contact = self.master.service_manager.namedServices[worker_contact.NAME]
        self.given_up.lab_started(self.build.buildid)
        self.asked_requests = []
        self.build_properties = BuildProperties(self.master)
        try:
            return (yield self._run_hosts())
        finally:
            self.given_up.lab_ended(self.build.buildid, self.asked_requests)

    @defer.inlineCallbacks
    def _run_hosts(self):
        revision = self.getProperty(PROGRAM_REVISION)
        if not revision:
            return (yield self._answer_without_builds())
        health_revision, notes = self._health_revision()
        settings = PlanSettings(revision, health_revision, self.health.every_days,
                                self.health.rerun_failures)
        now = self.master.reactor.seconds()
        health = HealthStore(self.master_dir)
        plans = {host.worker: HostPlan(host.worker, health, settings, now) for host in self.hosts}
        requests = {host.worker: [] for host in self.hosts}
        while not self.stopped and any(plan.next for plan in plans.values()):
            yield self._round(plans, requests, health)
        host_builds, rows = {}, []
        for host in self.hosts:
            host_builds[host.worker] = yield self._ended_builds(requests[host.worker])
            rows.append((yield self._row(host, plans[host.worker], host_builds[host.worker])))
        reason = MASTER_STOPPED if self.master.botmaster.shuttingDown else ""
        verdict = revision_verdict(revision, [(host.worker, self._kind(plans[host.worker]))
                                              for host in self.hosts],
                                   self.health.min_healthy_hosts, reason)
        notes += yield identity_notes(self.build_properties, host_builds)
        yield self._write_answer(verdict, rows, notes)
        self._record_host_builds(host_builds, plans, rows)
        if self.stopped:
            return results.CANCELLED
        return self._result(verdict, plans)

    def getResultSummary(self):
        if self.headline is None:
            return super().getResultSummary()
        return {"step": self.headline}

    @defer.inlineCallbacks
    def _round(self, plans, requests, health):
        """One build for each host whose plan asks for one, all waited for."""
        wanted = {worker: plan for worker, plan in plans.items() if plan.next}
        asked = yield self._request_host_builds(wanted)
        try:
            answers = yield self._wait_for_answers(asked)
        except Exception:
            # Whatever broke the wait, no host build of this run goes on alone.
            for request in asked.values():
                yield self._end_request(request, (yield self._builds_of(request)))
            raise
        try:
            for worker, request in asked.items():
                requests[worker].append(request)
                plan = plans[worker]
                plan.take((yield build_outcome(self.build_properties, answers[worker])))
                if plan.turned_bad:
                    yield flag_suspect_results(self.master, worker, plan.last_good_build,
                                               health.record(worker).text())
        finally:
            # The identities the round's builds showed, in one write.
            health.save_identities()

    def _health_revision(self):
        """The known-good revision, when it was published; else none, and why."""
        if not self.health.revision:
            return "", []
        try:
            return self.store.resolve(self.health.revision), []
        except ProgramStoreError as error:
            return "", [f"No health checks ran: {error}."]

    def _result(self, verdict, plans):
        """A passed revision whose run some hosts did not answer still needs a look."""
        unanswered = any(self._kind(plan) == NOT_ANSWERED for plan in plans.values())
        if RESULTS[verdict.word] == results.SUCCESS and unanswered:
            return results.WARNINGS
        return RESULTS[verdict.word]

    def _kind(self, plan):
        return plan.outcome[0] if plan.outcome else NOT_ANSWERED

    @defer.inlineCallbacks
    def _ended_builds(self, requests):
        """The builds of a host's requests, once those the lab stopped have
        ended (within a limit)."""
        builds = []
        for request in requests:
            builds += yield self._builds_of(request)
        return (yield wait_until_ended(self.master, self.wakeup, builds))

    @defer.inlineCallbacks
    def _row(self, host, plan, builds):
        if plan.outcome is None:
            text = f"cancelled: {self._stop_text()}"
        else:
            text = plan.outcome[1]
        pair, no_pair = yield reported_pair(self.build_properties, builds)
        return HostVerdict(host, pair, text, health=plan.state(),
                           no_pair=no_pair if builds else NO_BUILD)

    @defer.inlineCallbacks
    def _answer_without_builds(self):
        """A lab run whose revision has no program: a row for every host, and why."""
        why = self.getProperty(MISSING_PROGRAM) or "no program"
        health = HealthStore(self.master_dir)
        rows = [HostVerdict(host, None, f"not run: {why}", no_pair=NO_BUILD,
                            health=health.record(host.worker).state) for host in self.hosts]
        wanted = self.getProperty("revision") or "(the newest)"
        verdict = revision_verdict(wanted, [], self.health.min_healthy_hosts, why)
        yield self._write_answer(verdict, rows, [])
        self._record_host_builds({}, {}, rows)
        return RESULTS[verdict.word]

    @defer.inlineCallbacks
    def _write_answer(self, verdict, rows, notes):
        self.headline = verdict.headline
        self.setProperty(LAB_VERDICT, {"word": verdict.word, "headline": verdict.headline},
                         self.name, runtime=True)
        yield self.addCompleteLog("summary", summary_text(verdict.headline, rows, notes))

    def _stop_text(self):
        return MASTER_STOPPED if self.master.botmaster.shuttingDown else \
            "the lab run was stopped"

    @defer.inlineCallbacks
    def _request_host_builds(self, plans):
        """The build request id of each host: one buildset for each
        revision and purpose."""
        builders = yield self.master.data.get(("builders",))
        builder_id = {builder["name"]: builder["builderid"] for builder in builders}
        groups = {}
        for worker, plan in plans.items():
            groups.setdefault((plan.revision(), plan.next), []).append(worker)
        asked = {}
        for (revision, purpose), workers in groups.items():
            _, requests = yield self.master.data.updates.addBuildset(
                waited_for=True, scheduler="lab",
                sourcestamps=[{"codebase": "", "repository": "", "branch": "", "project": "",
                               "revision": revision}],
                reason=f"lab run #{self.build.number}: {purpose}",
                properties={PROGRAM_REVISION: (revision, "lab run"), PURPOSE: (purpose, "lab run"),
                            given_up.LAB_BUILD: (self.build.buildid, "lab run")},
                builderids=[builder_id[worker] for worker in workers],
                parent_buildid=self.build.buildid, parent_relationship="lab run")
            asked.update((worker, requests[builder_id[worker]]) for worker in workers)
        self.asked_requests += asked.values()
        return asked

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
            answer = Answer("cancelled", answer.build, self._stop_text())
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

    def _record_host_builds(self, host_builds, plans, rows):
        """`host_builds`: {host: [build]} of the lab run."""
        recorded = {}
        for row in rows:
            worker = row.host.worker
            builds = host_builds.get(worker, [])
            outcome = self._kind(plans[worker]) if worker in plans else NOT_ANSWERED
            recorded[worker] = {"verdict": row.word(), "answer": row.verdict,
                                "outcome": outcome, "health": row.health,
                                "buildids": [build["buildid"] for build in builds]}
            late = self.given_up.late_verdict(self.build.buildid, worker)
            if late is not None:
                recorded[worker][given_up.LATE] = late
        self.setProperty(HOST_BUILDS, recorded, self.name, runtime=True)
