"""What the lab step reads of a host's builds from their properties: each
build's outcome (its answer with the failed tests and the bench's identity)
and the board pair the host's report named, once a stopped build has
brought its report in."""

from buildbot.process import results
from twisted.internet import defer

from .bench_identity import PROPERTY as IDENTITY
from .description import Pair
from .host_plan import BuildOutcome
from .record_results import FAILED_TESTS, NO_RESULTS, R7_UNIT, TVG_UNIT
from .summary import NO_PAIR_IN_REPORT, NO_REPORT

# A stopped program ends within 10 s (host_build.TERMINATION_GRACE_SECONDS);
# its report and run logs are then brought in.
STOPPED_BUILD_SECONDS = 30
LOOK_EVERY_SECONDS = 0.5


@defer.inlineCallbacks
def build_properties(master, build):
    properties = yield master.data.get(("builds", build["buildid"], "properties"))
    return {name: item[0] for name, item in properties.items()}


@defer.inlineCallbacks
def build_outcome(master, answer):
    """The BuildOutcome of host_answer's `answer`."""
    if answer.build is None:
        return BuildOutcome(answer.verdict, detail=answer.detail)
    value = yield build_properties(master, answer.build)
    detail = answer.detail
    if answer.verdict == "failure" and not detail:
        detail = value.get(NO_RESULTS, "")
    return BuildOutcome(answer.verdict, answer.build["number"], detail,
                        tuple(value.get(FAILED_TESTS, ())), value.get(IDENTITY) or None)


@defer.inlineCallbacks
def reported_pair(master, builds):
    """(the pair the latest report named, or None; why there is none)."""
    no_pair = NO_REPORT
    for build in reversed(builds):
        value = yield build_properties(master, build)
        if TVG_UNIT in value and R7_UNIT in value:
            return Pair(value[TVG_UNIT], value[R7_UNIT]), ""
        if FAILED_TESTS in value:
            no_pair = NO_PAIR_IN_REPORT
    return None, no_pair


@defer.inlineCallbacks
def wait_until_ended(master, wakeup, builds):
    """Waits, at most STOPPED_BUILD_SECONDS, until the builds that the lab
    stopped have ended, so that their reports are in."""
    deadline = master.reactor.seconds() + STOPPED_BUILD_SECONDS
    for build in builds:
        while not build["complete"] and build["results"] != results.RETRY:
            if master.reactor.seconds() >= deadline:
                return
            yield wakeup.after(LOOK_EVERY_SECONDS)
            build = yield master.data.get(("builds", build["buildid"]))
