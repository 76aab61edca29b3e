"""The lab run's answer about the revision, from what each host's builds came
to (host_plan's outcomes), in one line: the summary's first line, the mail's
subject and the push's `verdict`.

    passed        every healthy host that answered passed
    regression    a failure the known-good revision does not have on that
                  bench: on every healthy host, or on the hosts named
    bench fault   the known-good revision failed there too; the revision
                  counts as passed on the rest, named
    flaky         a failure that passed when run again at the same revision
    inconclusive  fewer than `min_healthy_hosts` healthy hosts answered, or
                  the run could not be made (the reason is named)

Hosts that did not answer (lost, offline, timeout, ...) and hosts out of
service are named after the verdict and do not count for it."""

import dataclasses

from .host_plan import BENCH_FAULT, FLAKY, NOT_ANSWERED, OUT_OF_SERVICE, PASSED, REGRESSION

INCONCLUSIVE = "inconclusive"
HEALTHY = (PASSED, FLAKY, REGRESSION)
# The order in which the headline names the hosts of each outcome.
PHRASES = ((REGRESSION, "regression on "), (BENCH_FAULT, "bench fault on "),
           (FLAKY, "flaky on "), (PASSED, "passed on "), (NOT_ANSWERED, "no answer from "),
           (OUT_OF_SERVICE, "out of service: "))


@dataclasses.dataclass(frozen=True)
class RevisionVerdict:
    word: str      # passed, regression, bench fault, flaky or inconclusive
    headline: str


def revision_verdict(revision, outcomes, min_healthy_hosts, reason=""):
    """`outcomes`: (host name, outcome kind) of every host in the lab's order;
    `reason`: why the run could not give a verdict, if so."""
    hosts = {kind: [name for name, outcome in outcomes if outcome == kind]
             for kind, _ in PHRASES}
    healthy = [name for name, outcome in outcomes if outcome in HEALTHY]
    word, first = _first_phrase(hosts, healthy, min_healthy_hosts, reason)
    phrases = [first] + [prefix + ", ".join(hosts[kind]) for kind, prefix in PHRASES
                         if hosts[kind] and not first.startswith(prefix)]
    return RevisionVerdict(word, f"revision {revision}: {'; '.join(phrases)}")


def _first_phrase(hosts, healthy, min_healthy_hosts, reason):
    if reason:
        return INCONCLUSIVE, f"{INCONCLUSIVE}: {reason}"
    if len(healthy) < min_healthy_hosts:
        answered = f"{len(healthy)} healthy host{'' if len(healthy) == 1 else 's'} answered"
        return INCONCLUSIVE, f"{INCONCLUSIVE}: {answered}, {min_healthy_hosts} needed"
    if healthy and hosts[REGRESSION] == healthy:
        return REGRESSION, f"regression on every healthy host: {', '.join(healthy)}"
    if not hosts[REGRESSION] and not hosts[BENCH_FAULT] and not hosts[FLAKY]:
        return PASSED, f"passed on every healthy host: {', '.join(healthy)}"
    for kind, prefix in PHRASES:
        if hosts[kind]:
            return kind, prefix + ", ".join(hosts[kind])
    raise AssertionError("no outcome")
