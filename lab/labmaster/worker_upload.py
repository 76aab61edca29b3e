"""Uploads from the worker to the master without a log: Buildbot's upload
steps keep a `stdio` log (and look at each source first), and each log costs
the master database work for every host build of a lab run. A failed upload
leaves its destination out; the caller tells what is missing."""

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


@defer.inlineCallbacks
def _upload(step, command, source, writer, extra, blocksize):
    """True when the whole source arrived."""
    args = {"workdir": step.workdir, "workersrc": source, "writer": writer,
            "maxsize": UNLIMITED, "blocksize": blocksize, **extra}
    remote = remotecommand.RemoteCommand(command, args)
    try:
        yield step.runCommand(remote)
    finally:
        writer.cancel()
    return remote.rc == 0
