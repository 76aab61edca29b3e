"""The first part of the host build's step: it empties the master's results
directory of the build, brings in what a lost build before it left in the
run directory (lost_evidence.py), empties the run directory, makes the run
directory's `logs` and `tmp` anew, picks the program and puts it into the
run directory: from the host's own kept copy when it has that program (one
shell command, program_cache.py), else downloaded, checked and kept. None
of it has a log: each log costs the master database work, and a lab's host
builds queue for it."""

import shutil

from twisted.internet import defer, threads

from .lost_evidence import bring_in_lost_evidence
from .master_files import PROGRAM
from .program_cache import ProgramHashes, keep_program, prepare_run_dir
from .resolve_program import pick_program
from .worker_transfer import download_bytes

PROGRAM_MODE = 0o755
# One for the master: a program is hashed once, whichever host fetches it.
HASHES = ProgramHashes()


@defer.inlineCallbacks
def fetch_program(step, store, result_files, run_dir, blocksize):
    """`run_dir`: the run directory, relative to the step's working
    directory. Returns (which program is in place, None), or (None, why
    there is none)."""
    builder, number = step.getProperty("buildername"), step.getProperty("buildnumber")
    yield threads.deferToThread(shutil.rmtree, result_files.build_dir(builder, number),
                                ignore_errors=True)
    yield bring_in_lost_evidence(step, result_files, run_dir, blocksize)
    revision, missing = pick_program(step, store)
    if revision is None:
        yield _empty_run_dir(step, run_dir)
        return None, missing
    path = store.program_path(revision)
    sha256 = yield threads.deferToThread(HASHES.sha256, path)
    kept = yield prepare_run_dir(step, run_dir, PROGRAM, sha256)
    if kept is None:
        return None, f"revision {revision}: the run directory could not be prepared"
    if kept:
        return f"revision {revision}, kept on the host", None
    program = yield threads.deferToThread(_read, path)
    fetched = yield download_bytes(step, program, f"{run_dir}/{PROGRAM}", PROGRAM_MODE,
                                   blocksize)
    if not fetched:
        return None, f"revision {revision}: download failed"
    if not (yield keep_program(step, run_dir, PROGRAM, sha256)):
        return None, f"revision {revision}: the downloaded program does not match its sha256"
    return f"revision {revision}, downloaded", None


@defer.inlineCallbacks
def _empty_run_dir(step, run_dir):
    """No earlier build's files may pass for this one's."""
    run_dir = f"{step.workdir}/{run_dir}"
    yield step.runRmdir(run_dir)
    for name in ("logs", "tmp"):
        yield step.runMkdir(f"{run_dir}/{name}")


def _read(path):
    with open(path, "rb") as file:
        return file.read()
