"""A person's word on a bench's health: the force scheduler `health` asks for
a host, a state (maintenance, good or retired) and a reason, and a build of
the builder `health` on the master's own worker records it, with the person
as Buildbot's authentication names them (the build's owner). Like every
change through the web port, it needs a login; Buildbot fills in the owner
itself, so nobody can speak for another."""

from buildbot.plugins import schedulers, util
from buildbot.process import buildstep, results

from .bench_health import SET_BY_PEOPLE, HealthStore
from .description import HEALTH_BUILDER, MASTER_WORKER
from .step_summary import keeps_its_last_summary

ANONYMOUS = "anonymous"


def health_builder(basedir):
    factory = util.BuildFactory()
    factory.addStep(SetBenchHealth(basedir))
    return util.BuilderConfig(name=HEALTH_BUILDER, workernames=[MASTER_WORKER], factory=factory)


def health_schedulers(lab):
    return [schedulers.ForceScheduler(
        name=HEALTH_BUILDER, builderNames=[HEALTH_BUILDER], buttonName="Set a bench's health",
        reason=util.StringParameter(name="reason", label="Why", required=True, size=60),
        codebases=[util.CodebaseParameter(
            "", label="", branch=util.FixedParameter(name="branch", default=""),
            revision=util.FixedParameter(name="revision", default=""),
            repository=util.FixedParameter(name="repository", default=""),
            project=util.FixedParameter(name="project", default=""))],
        properties=[
            util.ChoiceStringParameter(name="host", label="Host", strict=True,
                                       choices=[host.worker for host in lab.hosts]),
            util.ChoiceStringParameter(name="state", label="Health", strict=True,
                                       choices=list(SET_BY_PEOPLE)),
        ])]


class SetBenchHealth(buildstep.BuildStep):
    name = "set health"

    def __init__(self, basedir, **kwargs):
        super().__init__(**kwargs)
        self.basedir = basedir

    @keeps_its_last_summary
    def run(self):
        host, state = self.getProperty("host"), self.getProperty("state")
        reason, owner = self.getProperty("reason"), self.getProperty("owner")
        if not owner or owner == ANONYMOUS:
            self.descriptionDone = ["refused: no login"]
            return results.FAILURE
        if state not in SET_BY_PEOPLE or not reason:
            self.descriptionDone = [f"refused: state {state!r}, reason {reason!r}"]
            return results.FAILURE
        HealthStore(self.basedir).change(host, state, reason, by=owner)
        self.descriptionDone = [f"{host}: {state} by {owner}: {reason}"]
        return results.SUCCESS
