"""Transfers between master and worker without a log, in blocks of the
caller's size: Buildbot's upload steps keep a `stdio` log (and look at each
source first), its step-free download sends 32 KiB blocks, and each log and
each block costs the master work for every host build of a lab run. A failed
upload leaves its destination out; the caller tells what is missing."""

from buildbot.process import remotecommand, remotetransfer
from twisted.internet import defer

UNLIMITED = None
DEFAULT_MODE = None
DIRECTORY_MODE = 0o600
NO_COMPRESSION = None


def upload_file(step, source, masterdest, blocksize):
    """`source`: relative to the step's working directory on the worker."""
    writer = remotetransfer.FileWriter(masterdest, UNLIMITED, DEFAULT_MODE)
    return _upload(step, "uploadFile", source, writer, {"keepstamp": False}, blocksize)


def upload_directory(step, source, masterdest, blocksize):
    writer = remotetransfer.DirectoryWriter(masterdest, UNLIMITED, NO_COMPRESSION,
                                            DIRECTORY_MODE)
    return _upload(step, "uploadDirectory", source, writer, {"compress": NO_COMPRESSION},
                   blocksize)


def download_bytes(step, content, workerdest, mode, blocksize):
    """`workerdest`: relative to the step's working directory on the worker."""
    reader = remotetransfer.StringFileReader(content)
    return _transfer(step, "downloadFile",
                     {"workerdest": workerdest, "reader": reader, "mode": mode}, blocksize)


@defer.inlineCallbacks
def _upload(step, command, source, writer, extra, blocksize):
    try:
        return (yield _transfer(step, command, {"workersrc": source, "writer": writer, **extra},
                                blocksize))
    finally:
        # A file cut short is removed, never left as if it had arrived.
        writer.cancel()


@defer.inlineCallbacks
def _transfer(step, command, args, blocksize):
    """True when the whole file arrived."""
    remote = remotecommand.RemoteCommand(
        command, {"workdir": step.workdir, "maxsize": UNLIMITED, "blocksize": blocksize, **args})
    yield step.runCommand(remote)
    return remote.rc == 0
