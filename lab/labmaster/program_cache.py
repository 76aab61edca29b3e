"""The programs a host keeps: each one it fetched, in the builder's
`program-cache/` beside `build/`, named by its sha256, at most
KEPT_PROGRAMS of them (the least recently used go first). A build of a
program the host has costs one shell command, which checks the kept copy
against the hash that the master sends and links it into the run
directory; only a missing or damaged copy is downloaded again, checked
and kept.

The hash reaches the scripts as an environment variable, never as a part
of their text; the scripts name only paths of their own."""

import hashlib
import os

from buildbot.process import remotecommand
from twisted.internet import defer

HASH_VARIABLE = "LAB_PROGRAM_SHA256"
KEPT_PROGRAMS = 8
CACHE = "../program-cache"
NOT_CACHED = 3

# $1: the run directory, $2: the program's name in it; run in the build's directory.
_PREPARE = f"""set -e
rm -rf "$1"
mkdir -p "$1/logs" "$1/tmp" {CACHE}
kept="{CACHE}/${HASH_VARIABLE}"
if [ -f "$kept" ] && echo "${HASH_VARIABLE}  $kept" | sha256sum --check --status; then
  touch "$kept"
  ln "$kept" "$1/$2" 2>/dev/null || cp "$kept" "$1/$2"
  exit 0
fi
rm -f "$kept"
exit {NOT_CACHED}
"""
_KEEP = f"""set -e
echo "${HASH_VARIABLE}  $1/$2" | sha256sum --check --status
ln -f "$1/$2" "{CACHE}/${HASH_VARIABLE}.part"
mv -f "{CACHE}/${HASH_VARIABLE}.part" "{CACHE}/${HASH_VARIABLE}"
ls -t {CACHE} | grep -E '^[0-9a-f]{{64}}$' | tail -n +{KEPT_PROGRAMS + 1} | while read -r old; do
  rm -f "{CACHE}/$old"
done
"""


class ProgramHashes:
    """The master's sha256 of each published program, computed once per file."""

    def __init__(self):
        self.known = {}

    def sha256(self, path):
        """Run in a thread: it may read the whole program."""
        status = os.stat(path)
        key = (path, status.st_ino, status.st_size, status.st_mtime_ns)
        if key not in self.known:
            with open(path, "rb") as file:
                self.known[key] = hashlib.file_digest(file, "sha256").hexdigest()
        return self.known[key]


def prepare_run_dir(step, run_dir, program, sha256):
    """Empties the run directory, makes `logs` and `tmp`, and links the kept
    program into it; True when the host had it."""
    return _script(step, _PREPARE, run_dir, program, sha256, {0: True, NOT_CACHED: False})


def keep_program(step, run_dir, program, sha256):
    """Checks the downloaded program against its hash and keeps it; True when it matched."""
    return _script(step, _KEEP, run_dir, program, sha256, {0: True})


@defer.inlineCallbacks
def _script(step, script, run_dir, program, sha256, answers):
    command = remotecommand.RemoteShellCommand(
        step.workdir, ["sh", "-c", script, "sh", run_dir, program],
        env={HASH_VARIABLE: sha256}, want_stdout=False, want_stderr=False, logEnviron=False,
        usePTY=False, timeout=120)
    yield step.runCommand(command)
    return answers.get(command.rc)
