"""What the lab step reads of a host's builds from their properties: each
build's outcome (its answer with the failed tests and the bench's identity)
and the board pair the host's report named, once a stopped build has
brought its report in. A lab run reads an ended build's properties once
(BuildProperties), however many of these it asks."""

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


class BuildProperties:
    """The properties of builds, each ended one read once. A lost build's
    are read each time: the host's next build may still bring in its
    evidence (lost_evidence.py)."""

    def __init__(self, master):
        self.master = master
        self.known = {}

    @defer.inlineCallbacks
    def of(self, build):
        if build["buildid"] in self.known:
            return self.known[build["buildid"]]
        value = yield build_properties(self.master, build)
        if build["complete"] and build["results"] != results.RETRY:
            self.known[build["buildid"]] = value
        return value


@defer.inlineCallbacks
def build_outcome(properties, answer):
    """The BuildOutcome of host_answer's `answer`; `properties`: a BuildProperties."""
    if answer.build is None:
        return BuildOutcome(answer.verdict, detail=answer.detail)
    value = yield properties.of(answer.build)
    detail = answer.detail
    if answer.verdict == "failure" and not detail:
        detail = value.get(NO_RESULTS, "")
    return BuildOutcome(answer.verdict, answer.build["number"], detail,
                        tuple(value.get(FAILED_TESTS, ())), value.get(IDENTITY) or None)


@defer.inlineCallbacks
def reported_pair(properties, builds):
    """(the pair the latest report named, or None; why there is none)."""
    no_pair = NO_REPORT
    for build in reversed(builds):
        value = yield properties.of(build)
        if TVG_UNIT in value and R7_UNIT in value:
            return Pair(value[TVG_UNIT], value[R7_UNIT]), ""
        if FAILED_TESTS in value:
            no_pair = NO_PAIR_IN_REPORT
    return None, no_pair


@defer.inlineCallbacks
def wait_until_ended(master, wakeup, builds):
    """Waits, at most STOPPED_BUILD_SECONDS, until the builds that the lab
    stopped have ended, so that their reports are in; returns the builds
    as they are then."""
    deadline = master.reactor.seconds() + STOPPED_BUILD_SECONDS
    ended = []
    for build in builds:
        while (not build["complete"] and build["results"] != results.RETRY
               and master.reactor.seconds() < deadline):
            yield wakeup.after(LOOK_EVERY_SECONDS)
            build = yield master.data.get(("builds", build["buildid"]))
        ended.append(build)
    return ended
