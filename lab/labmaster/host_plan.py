"""What a lab run asks of one host, build by build, and what the host's
builds come to.

A bench out of service (bad, maintenance, retired) gets no build. A bench
whose health check is due (unknown, suspect, or not checked for
`health_every_days`) gets one first, at the known-good revision; then the
lab build at the revision under test. A failed lab build is run again
(`rerun_failures` times; a rerun that passes makes it flaky), and a failure
that stays gets a health check: when the known-good revision passes there,
the failure is the revision's (a regression); when it fails too, the bench
is bad (a bench fault). A lab build that shows another identity than the
bench's last one makes it unknown and gets a health check too.

Builds that the lab's own trouble cut short (lost, offline, timeout, ...)
are no answer. The plan keeps the bench's health in the store as it goes;
a person's maintenance or retirement set meanwhile stays."""

import dataclasses

from . import bench_health
from .bench_identity import changes

HEALTH_CHECK, LAB_BUILD, RERUN = "health check", "lab build", "rerun"
# Host outcomes, for the lab run's verdict.
PASSED, FLAKY, REGRESSION, BENCH_FAULT, NOT_ANSWERED, OUT_OF_SERVICE = (
    "passed", "flaky", "regression", "bench fault", "not answered", "out of service")


@dataclasses.dataclass(frozen=True)
class BuildOutcome:
    """What one host build answered: `verdict` is host_answer's."""
    verdict: str
    number: int = None
    detail: str = ""
    failed: tuple = ()
    identity: dict = None

    @property
    def passed(self):
        return self.verdict == "success"

    @property
    def failed_to_a_verdict(self):
        return self.verdict == "failure"

    def failures(self):
        """The failed tests, or why there are none."""
        return ", ".join(self.failed) or self.detail

    def text(self):
        if self.failed_to_a_verdict:
            return f"failure: {self.failures()}"
        return f"{self.verdict}: {self.detail}" if self.detail else self.verdict


@dataclasses.dataclass(frozen=True)
class PlanSettings:
    lab_revision: str
    health_revision: str  # "" when no health check can run
    every_days: float
    reruns: int


class HostPlan:
    def __init__(self, worker, store, settings, now):
        self.worker = worker
        self.store = store
        self.settings = settings
        record = store.record(worker)
        self.builds = []  # of (purpose, BuildOutcome)
        self.outcome = None  # (kind, text) once the host is done
        self.identity_note = ""
        # When it turned bad in this run: the build of its last passing health check.
        self.turned_bad = False
        self.last_good_build = None
        self.next = None
        if record.state in bench_health.OUT_OF_SERVICE:
            self.outcome = (OUT_OF_SERVICE, f"not run: {record.text()}")
        elif self._checks() and record.check_due(settings.every_days, now):
            self.next = HEALTH_CHECK
        else:
            self.next = LAB_BUILD

    def revision(self):
        """The revision of the build the host needs next."""
        return self.settings.health_revision if self.next == HEALTH_CHECK else \
            self.settings.lab_revision

    def take(self, outcome):
        """The answer to the build the plan asked for last."""
        purpose, self.next = self.next, None
        self.builds.append((purpose, outcome))
        self._note_identity(purpose, outcome)
        if purpose == HEALTH_CHECK:
            self._checked(outcome)
        elif outcome.passed:
            self._passed(purpose, outcome)
        elif outcome.failed_to_a_verdict:
            self._failed()
        else:
            self._no_answer(outcome)

    def state(self):
        return self.store.record(self.worker).state

    def _checks(self):
        return bool(self.settings.health_revision)

    def _lab_builds(self):
        return [outcome for purpose, outcome in self.builds if purpose != HEALTH_CHECK]

    def _passed(self, purpose, outcome):
        if purpose == RERUN:
            first = self._lab_builds()[0]
            self._done(FLAKY, f"flaky: build #{first.number} failed ({first.failures()}), "
                              f"its rerun #{outcome.number} passed")
        elif self.identity_note and self._checks():
            self.next = HEALTH_CHECK
        else:
            self._done(PASSED, "success")

    def _failed(self):
        failures = self._lab_builds()
        if len(failures) <= self.settings.reruns:
            self.next = RERUN
        elif self._checks():
            last = failures[-1]
            self._set(bench_health.SUSPECT, f"lab build #{last.number} at revision "
                                            f"{self.settings.lab_revision} failed "
                                            f"({last.failures()})")
            self.next = HEALTH_CHECK
        else:
            self._done(REGRESSION, failures[0].text())

    def _no_answer(self, outcome):
        failures = self._lab_builds()[:-1]
        before = f"{failures[0].text()}; then " if failures else ""
        self._done(NOT_ANSWERED, before + outcome.text())

    def _checked(self, check):
        """A health check's answer: the first of the run, or after a failure
        or a changed identity."""
        lab_builds = self._lab_builds()
        where = f"health check #{check.number} at revision {self.settings.health_revision}"
        if check.passed:
            self.store.passed_check(self.worker, f"{where} passed", check.number)
            if not lab_builds:
                self.next = LAB_BUILD
            elif lab_builds[-1].passed:
                self._done(PASSED, "success")
            else:
                self._done(REGRESSION, f"regression: {lab_builds[0].text()}; {where} passed")
        elif check.failed_to_a_verdict:
            self._turned_bad(f"{where} failed ({check.failures()})")
            if not lab_builds:
                self._done(BENCH_FAULT, f"bench fault: {where} failed ({check.failures()}); "
                                        "the revision did not run here")
            else:
                too = "" if lab_builds[-1].passed else " too"
                self._done(BENCH_FAULT, f"bench fault: {lab_builds[-1].text()}; "
                                        f"{where} failed{too} ({check.failures()})")
        else:
            before = f"{lab_builds[0].text()}; " if lab_builds else ""
            self._done(NOT_ANSWERED, f"{before}{where}: {check.text()}")

    def _turned_bad(self, reason):
        self.turned_bad = True
        self.last_good_build = self.store.record(self.worker).last_good_build
        self._set(bench_health.BAD, reason)

    def _note_identity(self, purpose, outcome):
        if not outcome.identity:
            return
        known = self.store.record(self.worker)
        if known.identity and purpose != HEALTH_CHECK:
            changed = changes(known.identity, outcome.identity)
            if changed:
                self.identity_note = (f"identity changed since build #{known.identity_build}: "
                                      + ", ".join(f"{key} {old} -> {new}"
                                                  for key, old, new in changed))
                self._set(bench_health.UNKNOWN, self.identity_note)
        self.store.note_identity(self.worker, outcome.identity, outcome.number)

    def _set(self, state, reason):
        """A person's word wins: a bench put out of service during the run stays so."""
        if self.state() not in (bench_health.MAINTENANCE, bench_health.RETIRED):
            self.store.change(self.worker, state, reason)

    def _done(self, kind, text):
        if self.identity_note:
            text += f"; {self.identity_note}"
        self.outcome = (kind, text)
