"""Where the master keeps its files, below its base directory:

    programs/REVISION/integration_test_zutvg_zur7   the program built for REVISION
    programs/latest -> REVISION                     the newest one published
    results/BUILDER/BUILD/report.xml                a host build's report
    results/BUILDER/BUILD/logs/                     its run logs

Each revision is built once and published here (publish-program); every lab
host fetches that same file, so no lab host needs a compiler. A revision
asked for finds its program by its full name, or, for a commit hash, by the
short or full form of the published one.
"""

import os
import re
import shutil

PROGRAM = "integration_test_zutvg_zur7"
LATEST = "latest"
# A revision names a directory: no separators, nothing that starts with a dot.
REVISION = re.compile(r"[A-Za-z0-9_][A-Za-z0-9_.+-]*")
# Git's short hashes have at least this many digits.
COMMIT_HASH = re.compile(r"[0-9a-f]{7,40}")


class ProgramStoreError(Exception):
    pass


class ProgramStore:
    def __init__(self, master_dir):
        self.root = os.path.join(master_dir, "programs")

    def program_path(self, revision):
        return os.path.join(self.root, revision, PROGRAM)

    def resolve(self, revision):
        """The revision to run: `revision` itself, or the newest one when it
        is empty. Raises ProgramStoreError when that program was never published."""
        if not revision:
            latest = os.path.join(self.root, LATEST)
            if not os.path.islink(latest):
                raise ProgramStoreError(f"no program was published yet (no {latest})")
            revision = os.readlink(latest)
        _check_revision(revision)
        if os.path.isfile(self.program_path(revision)):
            return revision
        same_commit = self._same_commit(revision)
        if len(same_commit) == 1:
            return same_commit[0]
        if same_commit:
            raise ProgramStoreError(f"revision {revision} is ambiguous: it may be any of "
                                    f"{', '.join(same_commit)}")
        raise ProgramStoreError(
            f"no program for revision {revision}: {self.program_path(revision)} is missing")

    def _same_commit(self, revision):
        """The published revisions that are a short or full form of the
        commit hash `revision`."""
        if not COMMIT_HASH.fullmatch(revision):
            return []
        return sorted(name for name in names_in(self.root)
                      if COMMIT_HASH.fullmatch(name) and os.path.isfile(self.program_path(name))
                      and (name.startswith(revision) or revision.startswith(name)))

    def publish(self, program, revision):
        """Copies `program` in as `revision` and makes it the newest one. Both
        are renames, so a build never fetches a half-written program."""
        _check_revision(revision)
        os.makedirs(os.path.join(self.root, revision), exist_ok=True)
        staging = self.program_path(revision) + f".{os.getpid()}"
        try:
            shutil.copyfile(program, staging)
            os.chmod(staging, 0o755)
            os.replace(staging, self.program_path(revision))
        finally:
            if os.path.exists(staging):
                os.unlink(staging)
        link = os.path.join(self.root, f".{LATEST}.{os.getpid()}")
        os.symlink(revision, link)
        os.replace(link, os.path.join(self.root, LATEST))


def _check_revision(revision):
    if not REVISION.fullmatch(revision) or revision == LATEST:
        raise ProgramStoreError(f"'{revision}' is not a revision name")


def names_in(directory):
    """The entries of a directory; none for one that is missing."""
    try:
        return os.listdir(directory)
    except OSError:
        return []


class ResultFiles:
    def __init__(self, master_dir):
        self.root = os.path.join(master_dir, "results")

    def build_dir(self, builder, number):
        return os.path.join(self.root, builder, str(number))

    def report_path(self, builder, number):
        return os.path.join(self.build_dir(builder, number), "report.xml")

    def logs_dir(self, builder, number):
        return os.path.join(self.build_dir(builder, number), "logs")
