"""What the lab's reporters say about a finished lab run, gathered through
Buildbot's data API: the lab build, its summary, and each host build it
triggered with links to that build's logs."""

import dataclasses

from buildbot.data import resultspec
from buildbot.process import results
from buildbot.reporters import utils
from twisted.internet import defer

from .lab_run import LAB_VERDICT

SUMMARY_LOG = "summary"


@dataclasses.dataclass(frozen=True)
class LogLink:
    name: str  # "STEP / LOG"
    url: str


@dataclasses.dataclass(frozen=True)
class HostBuild:
    host: str
    number: int
    result: str
    url: str
    logs: tuple  # of LogLink


@dataclasses.dataclass(frozen=True)
class LabRunReport:
    number: int
    result: str
    url: str
    summary: str  # the lab build's summary log, or "" when it wrote none
    host_builds: tuple  # of HostBuild, in the order they started
    verdict: str = ""  # the lab's word about the revision (passed, regression, ...)

    def failing_host_builds(self):
        return [build for build in self.host_builds if build.result != "success"]

    def headline(self):
        if self.summary:
            return self.summary.splitlines()[0]
        return f"lab run #{self.number}: {self.result} (no summary)"


@defer.inlineCallbacks
def lab_run_report(master, build):
    """The report of the lab build `build` (a build dict with its steps, their
    logs and the logs' contents, as the reporters' generators pass it)."""
    host_builds = []
    for host_build in (yield triggered_builds(master, build["buildid"])):
        host_builds.append((yield _host_build(master, host_build)))
    properties = yield master.data.get(("builds", build["buildid"], "properties"))
    verdict = properties.get(LAB_VERDICT, [{}])[0].get("word", "")
    return LabRunReport(build["number"], results.statusToString(build["results"]), build["url"],
                        _summary(build), tuple(host_builds), verdict)


def _summary(build):
    for step in build.get("steps", []):
        for log in step.get("logs", []):
            if log["name"] == SUMMARY_LOG:
                return log["content"]["content"]
    return ""


@defer.inlineCallbacks
def triggered_builds(master, buildid):
    builds = []
    for buildset in (yield master.data.get(("buildsets",), filters=[_equal("parent_buildid",
                                                                           buildid)])):
        for request in (yield master.data.get(("buildrequests",),
                                              filters=[_equal("buildsetid", buildset["bsid"])])):
            builds += yield master.data.get(
                ("builds",), filters=[_equal("buildrequestid", request["buildrequestid"])])
    return sorted(builds, key=lambda item: item["buildid"])


@defer.inlineCallbacks
def _host_build(master, build):
    yield utils.getDetailsForBuild(master, build, want_steps=True, want_logs=True)
    links = tuple(LogLink(f"{step['name']} / {log['name']}", log["url"])
                  for step in build["steps"] for log in step["logs"] if log["num_lines"])
    return HostBuild(build["builder"]["name"], build["number"],
                     _result(build), build["url"], links)


def _result(build):
    return results.statusToString(build["results"]) if build["complete"] else "running"


def _equal(field, value):
    return resultspec.Filter(field, "eq", [value])
