"""A PostgreSQL 15 cluster of the test's own (Debian's postgresql-15), for a
scratch lab's Buildbot database: made in a private directory, run as the
unprivileged user `postgres` (the server refuses root), listening only on a
Unix socket in a directory that only that user and root can enter, with
`trust` on that socket and no TCP at all, so no password exists and no
other user can reach it. `close` stops the server and removes the
directory, whatever happened."""

import os
import pwd
import shutil
import subprocess
import tempfile

BIN = "/usr/lib/postgresql/15/bin"
SERVER_USER = "postgres"
DATABASE = "buildbot"
ROLE = "lab"
START_SECONDS = 60


def postgres_missing():
    """Why no scratch cluster can be made here, or None."""
    if not os.path.exists(os.path.join(BIN, "initdb")):
        return "PostgreSQL 15 not installed: apt-get install postgresql"
    try:
        pwd.getpwnam(SERVER_USER)
    except KeyError:
        return f"no user {SERVER_USER} (Debian's postgresql package makes it)"
    if not _master_imports("psycopg2"):
        return "psycopg2 not installed: apt-get install python3-psycopg2"
    return None


def _master_imports(module):
    """Whether the Python that runs `buildbot` has the module (Buildbot's
    driver for PostgreSQL), which need not be the one running this test."""
    with open(shutil.which("buildbot"), encoding="utf-8", errors="replace") as script:
        interpreter = script.readline().removeprefix("#!").split()
    found = subprocess.run(interpreter + ["-c", f"import {module}"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
    return found.returncode == 0


class ScratchPostgres:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="lab-postgres-")
        self.data_dir = os.path.join(self.root, "data")
        self.socket_dir = os.path.join(self.root, "socket")
        self.started = False
        server = pwd.getpwnam(SERVER_USER)
        self.uid, self.gid = server.pw_uid, server.pw_gid

    @property
    def url(self):
        """SQLAlchemy's URL of the database, through the private socket."""
        return f"postgresql+psycopg2://{ROLE}@/{DATABASE}?host={self.socket_dir}"

    def start(self):
        os.chown(self.root, self.uid, self.gid)
        os.mkdir(self.socket_dir, 0o700)
        os.chown(self.socket_dir, self.uid, self.gid)
        self._as_server(os.path.join(BIN, "initdb"), "--pgdata", self.data_dir, "--username",
                        ROLE, "--auth", "trust", "--encoding", "UTF8", "--no-sync")
        options = f"-c listen_addresses='' -c unix_socket_directories={self.socket_dir} -c fsync=off"
        self._as_server(os.path.join(BIN, "pg_ctl"), "start", "--pgdata", self.data_dir,
                        "--wait", "--timeout", str(START_SECONDS), "--options", options,
                        "--log", os.path.join(self.root, "server.log"))
        self.started = True
        self._as_server(os.path.join(BIN, "createdb"), "--host", self.socket_dir, "--username",
                        ROLE, DATABASE)
        return self

    def query(self, sql):
        """The rows of a query, as psql prints them unaligned."""
        return self._as_server(os.path.join(BIN, "psql"), "--host", self.socket_dir,
                               "--username", ROLE, "--dbname", DATABASE, "--no-align",
                               "--tuples-only", "--command", sql).splitlines()

    def close(self):
        try:
            if self.started:
                self._as_server(os.path.join(BIN, "pg_ctl"), "stop", "--pgdata", self.data_dir,
                                "--mode", "immediate", "--wait")
                self.started = False
        finally:
            shutil.rmtree(self.root, ignore_errors=True)

    def _as_server(self, *command):
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=START_SECONDS, cwd=self.root,
                                user=self.uid, group=self.gid, extra_groups=[],
                                env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
        if result.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed ({result.returncode}):\n"
                                 f"{result.stdout}{result.stderr}")
        return result.stdout
