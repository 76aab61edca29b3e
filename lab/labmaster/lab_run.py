"""The lab run's step: it triggers every host's build for one revision, waits
for all of them, and writes the summary (log `summary`): each host, the
board pair its report names, and its verdict."""

from buildbot.process import results
from buildbot.steps.trigger import Trigger
from twisted.internet import defer

from .description import Pair
from .record_results import FAILED_TESTS, R7_UNIT, TVG_UNIT
from .resolve_program import PROPERTY as PROGRAM_REVISION
from .summary import HostVerdict, headline, summary_text


class RunLabHosts(Trigger):
    def __init__(self, hosts, **kwargs):
        super().__init__(waitForFinish=True, **kwargs)
        self.hosts = hosts
        self.headline = None

    @defer.inlineCallbacks
    def run(self):
        outcome = yield super().run()
        if self.ended:
            return outcome
        revision = self.getProperty(PROGRAM_REVISION)
        verdicts = yield self._host_verdicts()
        self.headline = headline(revision, verdicts)
        yield self.addCompleteLog("summary", summary_text(revision, verdicts))
        return outcome

    def getResultSummary(self):
        if self.headline is None:
            return super().getResultSummary()
        return {"step": self.headline}

    @defer.inlineCallbacks
    def _host_verdicts(self):
        by_builder = {}
        for brid in self.brids:
            request = yield self.master.data.get(("buildrequests", brid))
            builder = yield self.master.data.get(("builders", request["builderid"]))
            builds = yield self.master.db.builds.getBuilds(buildrequestid=brid)
            by_builder[builder["name"]] = builds[-1] if builds else None
        verdicts = []
        for host in self.hosts:
            verdicts.append((yield self._verdict(host, by_builder.get(host.worker))))
        return verdicts

    @defer.inlineCallbacks
    def _verdict(self, host, build):
        if build is None:
            return HostVerdict(host, None, "not run")
        properties = yield self.master.db.builds.getBuildProperties(build["id"])
        value = {name: item[0] for name, item in properties.items()}
        pair = None
        if TVG_UNIT in value and R7_UNIT in value:
            pair = Pair(value[TVG_UNIT], value[R7_UNIT])
        return HostVerdict(host, pair, results.statusToString(build["results"]),
                           tuple(value.get(FAILED_TESTS, ())))
