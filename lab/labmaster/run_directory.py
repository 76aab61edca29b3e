"""The host build's first step: it empties the master's results directory of
the build and the worker's run directory, and makes the run directory's
`logs` and `tmp` anew, in one step, without a log of its own: each step and
log costs the master database work, and a lab's host builds queue for it."""

import shutil

from buildbot.process import buildstep, remotecommand, results
from twisted.internet import defer, threads


class PrepareRunDirectory(buildstep.BuildStep):
    name = "prepare run directory"
    haltOnFailure = True

    def __init__(self, run_dir, result_files, **kwargs):
        """`run_dir`: the run directory, relative to the builder's directory."""
        super().__init__(**kwargs)
        self.run_dir = run_dir
        self.result_files = result_files

    @defer.inlineCallbacks
    def run(self):
        directory = self.result_files.build_dir(self.getProperty("buildername"),
                                                self.getProperty("buildnumber"))
        yield threads.deferToThread(shutil.rmtree, directory, ignore_errors=True)
        for command, path in [("rmdir", self.run_dir), ("mkdir", f"{self.run_dir}/logs"),
                              ("mkdir", f"{self.run_dir}/tmp")]:
            failed = yield self._on_worker(command, path)
            if failed:
                self.descriptionDone = [f"{command} {path} failed"]
                return results.FAILURE
        return results.SUCCESS

    @defer.inlineCallbacks
    def _on_worker(self, command, path):
        self.checkWorkerHasCommand(command)
        remote = remotecommand.RemoteCommand(command, {"dir": path})
        yield self.runCommand(remote)
        return remote.didFail()
