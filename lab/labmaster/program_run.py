"""What tells a build's own evidence from what an earlier build left: the
step that runs the program marks the build when it starts the program, and
only a marked build uploads and records a report."""

from buildbot.plugins import steps

PROGRAM_STARTED = "program_started"


def program_started(step):
    return bool(step.getProperty(PROGRAM_STARTED))


class ProgramRun(steps.ShellCommand):
    def run(self):
        self.setProperty(PROGRAM_STARTED, True, self.name, runtime=True)
        return super().run()

