"""Picking the program a build runs: the revision the build was asked for (a
lab run hands its own choice on to every host), or the newest one published.
The lab build picks it in a step of its own; a host build as part of
fetching it, which fails at once when that program is not in the store.
A lab run hands the revision it picked to its host builds as their
property, which stays as it is: each property a step changes costs the
master two statements and an event."""

from buildbot.process import buildstep, results
from twisted.internet import defer

from .master_files import ProgramStoreError
from .step_summary import keeps_its_last_summary

PROPERTY = "program_revision"
# Why there is no program, for the lab run's summary.
MISSING_PROGRAM = "missing_program"


def pick_program(step, store):
    """(the revision `step`'s build runs, also set as its property, None);
    (None, why) when there is no such program."""
    wanted = step.getProperty(PROPERTY) or step.getProperty("revision")
    try:
        revision = store.resolve(wanted)
    except ProgramStoreError as error:
        step.setProperty(MISSING_PROGRAM, str(error), step.name, runtime=True)
        return None, str(error)
    if revision != step.getProperty(PROPERTY):
        step.setProperty(PROPERTY, revision, step.name, runtime=True)
    return revision, None


class ResolveProgram(buildstep.BuildStep):
    name = "pick program"
    haltOnFailure = True

    def __init__(self, store, **kwargs):
        super().__init__(**kwargs)
        self.store = store

    @keeps_its_last_summary
    @defer.inlineCallbacks
    def run(self):
        revision, missing = pick_program(self, self.store)
        if revision is None:
            yield self.addCompleteLog("error", f"{missing}\n")
            self.descriptionDone = ["no program"]
            return results.FAILURE
        self.descriptionDone = [f"revision {revision}"]
        return results.SUCCESS
