"""What tells a build's own evidence from what an earlier build left: the
step that runs the program marks the build when it starts the program, and
only a marked build uploads and records a report; the master's results
directory of the build is emptied before anything is uploaded to it."""

import shutil

from buildbot.plugins import steps
from buildbot.process import buildstep, results
from twisted.internet import defer, threads

PROGRAM_STARTED = "program_started"


def program_started(step):
    return bool(step.getProperty(PROGRAM_STARTED))


class ProgramRun(steps.ShellCommand):
    def run(self):
        self.setProperty(PROGRAM_STARTED, True, self.name, runtime=True)
        return super().run()


class ClearMasterResults(buildstep.BuildStep):
    name = "clear results on the master"
    haltOnFailure = True

    def __init__(self, result_files, **kwargs):
        super().__init__(**kwargs)
        self.result_files = result_files

    @defer.inlineCallbacks
    def run(self):
        directory = self.result_files.build_dir(self.getProperty("buildername"),
                                                self.getProperty("buildnumber"))
        yield threads.deferToThread(shutil.rmtree, directory, ignore_errors=True)
        return results.SUCCESS
