"""Picking the program a build runs: the revision the build was asked for (a
lab run hands its own choice on to every host), or the newest one published.
The lab build picks it in a step of its own; a host build as part of
fetching it, which fails at once when that program is not in the store."""

from buildbot.process import buildstep, results
from twisted.internet import defer

from .master_files import ProgramStoreError

PROPERTY = "program_revision"
# Why there is no program, for the lab run's summary.
MISSING_PROGRAM = "missing_program"


@defer.inlineCallbacks
def pick_program(step, store):
    """The revision `step`'s build runs, also set as its property; None,
    with the reason in the step's log `error`, when there is no such program."""
    wanted = step.getProperty(PROPERTY) or step.getProperty("revision")
    try:
        revision = store.resolve(wanted)
    except ProgramStoreError as error:
        yield step.addCompleteLog("error", f"{error}\n")
        step.setProperty(MISSING_PROGRAM, str(error), step.name, runtime=True)
        step.descriptionDone = ["no program"]
        return None
    step.setProperty(PROPERTY, revision, step.name, runtime=True)
    step.descriptionDone = [f"revision {revision}"]
    return revision


class ResolveProgram(buildstep.BuildStep):
    name = "pick program"
    haltOnFailure = True

    def __init__(self, store, **kwargs):
        super().__init__(**kwargs)
        self.store = store

    @defer.inlineCallbacks
    def run(self):
        revision = yield pick_program(self, self.store)
        return results.FAILURE if revision is None else results.SUCCESS

