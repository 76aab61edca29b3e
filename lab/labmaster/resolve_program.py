"""A master-side step that picks the program a build runs: the revision the
build was asked for (a lab run hands its own choice on to every host), or
the newest one published. It fails the build at once when that program is
not in the store."""

from buildbot.process import buildstep, results
from twisted.internet import defer

from .master_files import ProgramStoreError

PROPERTY = "program_revision"


class ResolveProgram(buildstep.BuildStep):
    name = "pick program"
    haltOnFailure = True

    def __init__(self, store, **kwargs):
        super().__init__(**kwargs)
        self.store = store

    @defer.inlineCallbacks
    def run(self):
        wanted = self.getProperty(PROPERTY) or self.getProperty("revision")
        try:
            revision = self.store.resolve(wanted)
        except ProgramStoreError as error:
            yield self.addCompleteLog("error", f"{error}\n")
            self.descriptionDone = ["no program"]
            return results.FAILURE
        self.setProperty(PROPERTY, revision, self.name, runtime=True)
        self.descriptionDone = [f"revision {revision}"]
        return results.SUCCESS
