"""The host build's first step, "fetch program": it empties the master's
results directory of the build, brings in what a lost build before it
left in the run directory (lost_evidence.py), empties the run directory, makes the
run directory's `logs` and `tmp` anew, picks the program and puts it into
the run directory: from the host's own kept copy when it has that program
(one shell command, program_cache.py), else downloaded, checked and kept.
All of it is one step without a log of its own (only the reason when there
is no program): each step and each log costs the master database work, and
a lab's host builds queue for it."""

import shutil

from buildbot.process import buildstep, results
from buildbot.steps.worker import CompositeStepMixin
from twisted.internet import defer, threads

from .lost_evidence import bring_in_lost_evidence
from .master_files import PROGRAM
from .program_cache import ProgramHashes, keep_program, prepare_run_dir
from .resolve_program import pick_program
from .worker_transfer import download_bytes

PROGRAM_MODE = 0o755
# One for the master: a program is hashed once, whichever host fetches it.
HASHES = ProgramHashes()


class FetchProgram(buildstep.BuildStep, CompositeStepMixin):
    name = "fetch program"
    haltOnFailure = True
    # The worker's environment may hold secrets; it stays out of the logs.
    logEnviron = False

    def __init__(self, store, result_files, run_dir, blocksize, **kwargs):
        """`run_dir`: the run directory, relative to the build's directory."""
        super().__init__(**kwargs)
        self.store = store
        self.result_files = result_files
        self.run_dir = run_dir
        self.blocksize = blocksize

    @defer.inlineCallbacks
    def run(self):
        yield threads.deferToThread(shutil.rmtree, self._results_dir(), ignore_errors=True)
        yield bring_in_lost_evidence(self, self.result_files, self.run_dir, self.blocksize)
        revision = yield pick_program(self, self.store)
        if revision is None:
            yield self._empty_run_dir()
            return results.FAILURE
        path = self.store.program_path(revision)
        sha256 = yield threads.deferToThread(HASHES.sha256, path)
        kept = yield prepare_run_dir(self, self.run_dir, PROGRAM, sha256)
        if kept is None:
            return self._failed(revision, "the run directory could not be prepared")
        if kept:
            self.descriptionDone = [f"revision {revision} (kept on the host)"]
            return results.SUCCESS
        program = yield threads.deferToThread(_read, path)
        fetched = yield download_bytes(self, program, f"{self.run_dir}/{PROGRAM}", PROGRAM_MODE,
                                       self.blocksize)
        if not fetched:
            return self._failed(revision, "download failed")
        if not (yield keep_program(self, self.run_dir, PROGRAM, sha256)):
            return self._failed(revision, "the downloaded program does not match its sha256")
        return results.SUCCESS

    @defer.inlineCallbacks
    def _empty_run_dir(self):
        """No earlier build's files may pass for this one's."""
        run_dir = f"{self.workdir}/{self.run_dir}"
        yield self.runRmdir(run_dir)
        for name in ("logs", "tmp"):
            yield self.runMkdir(f"{run_dir}/{name}")

    def _failed(self, revision, why):
        self.descriptionDone = [f"revision {revision}: {why}"]
        return results.FAILURE

    def _results_dir(self):
        return self.result_files.build_dir(self.getProperty("buildername"),
                                           self.getProperty("buildnumber"))


def _read(path):
    with open(path, "rb") as file:
        return file.read()
