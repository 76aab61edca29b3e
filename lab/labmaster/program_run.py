"""The host build's one step, "run program": it fetches the program
(fetch_program.py), runs it in the host's tool directory (program_command.py),
then brings its report and run logs to the master and records them
(record_results.py). One step instead of three, since each step costs the
master a dozen statements and as many events, and a lab's host builds
queue for them.

The step marks the build when it starts the program (the property
`program_started`), so that only a build whose program started records a
report, and a lost build's evidence is known as its own (lost_evidence.py).

A stop ends the fetch or the program, which then writes its report, and
never the uploads after it: the worker answers an upload cut short with an
unpack of a broken archive that it cannot report, and the step would wait
for it for ever. Only a lost connection ends them at once (and a worker
that stays silent loses its connection, worker_contact.py)."""

from buildbot.process import buildstep, results
from buildbot.steps.worker import CompositeStepMixin
from twisted.internet import defer, error
from twisted.python.failure import Failure

from .fetch_program import fetch_program
from .lost_evidence import PROGRAM_STARTED
from .record_results import no_results, record_results
from .step_summary import keeps_its_last_summary

NOT_RUN = "the program did not run"


class RunProgram(buildstep.ShellMixin, CompositeStepMixin, buildstep.BuildStep):
    name = "run program"
    # The worker's environment may hold secrets; it stays out of the logs.
    logEnviron = False

    def __init__(self, store, result_files, run_dir, tool_dir, blocksize, **kwargs):
        """`run_dir`: the run directory, relative to the build's directory;
        `tool_dir`: where the program runs."""
        kwargs = self.setupShellMixin(kwargs)
        super().__init__(**kwargs)
        self.store = store
        self.result_files = result_files
        self.run_dir = run_dir
        self.tool_dir = tool_dir
        self.blocksize = blocksize
        self.recording = False

    @keeps_its_last_summary
    @defer.inlineCallbacks
    def run(self):
        program, not_fetched = yield fetch_program(self, self.store, self.result_files,
                                                   self.run_dir, self.blocksize)
        if self.stopped:
            return (yield no_results(self, NOT_RUN, "the build was stopped first",
                                     results.CANCELLED))
        if program is None:
            return (yield no_results(self, NOT_RUN, not_fetched, results.FAILURE))
        self.setProperty(PROGRAM_STARTED, True, self.name, runtime=True)
        command = yield self.makeRemoteShellCommand(workdir=self.tool_dir)
        yield self.runCommand(command)
        self.recording = True
        recorded = yield record_results(self, self.result_files, f"{self.run_dir}/logs",
                                        f"{self.run_dir}/report.xml", self.blocksize)
        self.descriptionDone = [f"{program}:", *self.descriptionDone]
        if self.stopped:
            return results.CANCELLED
        return results.worst_status(command.results(), recorded)

    def runCommand(self, command):
        """Once the program has ended, a stop refuses no upload."""
        if not self.recording:
            return super().runCommand(command)
        return self._run_to_its_end(command)

    @defer.inlineCallbacks
    def _run_to_its_end(self, command):
        self.cmd = command
        command.worker = self.worker
        try:
            return (yield command.run(self, self.remote, self.build.builder.name))
        finally:
            self.cmd = None

    def _maybe_interrupt_cmd(self, reason):
        if self.recording and not (isinstance(reason, Failure)
                                   and reason.check(error.ConnectionLost)):
            return defer.succeed(None)
        return super()._maybe_interrupt_cmd(reason)
