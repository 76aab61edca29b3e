"""A lab in a scratch directory: a Buildbot master configured from lab/ and a
worker per simulated lab host, all on 127.0.0.1 and on ports chosen now.

Each host has its own tool directory (a copy of the run directory without the
program, which its builds fetch from the master) and its own simulated board
state, found by the board library and the tools through SIMBOARD_HOST_DIR in
the worker's environment. The lab's web user `lab-admin` has a password made
now; `api` is logged in as that user. Each worker runs behind private_run_lock, so that a
host's board-pair locks are its own, as on a machine of its own. Master and
workers run in the foreground, each in a session of its own, so that closing
the lab ends every process they started.
"""

import dataclasses
import os
import random
import secrets
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import urllib.error

from master_api import MasterApi, wait_until
from processes import end_session, kill_session
from run_directory import copy_run_directory

PROGRAM = "integration_test_zutvg_zur7"
STOP_GRACE_SECONDS = 10
WEB_USER = "lab-admin"
# Where the labs' masters listen: clear of the ports that outgoing connections take.
LISTEN_PORTS_FROM = 20000


@dataclasses.dataclass
class SimulatedHost:
    name: str
    tvg: int
    r7: int
    root: str = ""
    # A host whose worker the lab never starts: it stays offline.
    offline: bool = False
    # The simulated tools' faults (SIMBOARD_FAULT) under the host's worker.
    fault: str = ""
    # The simulator's firmware and the boards' serial numbers as fwinfo tells them.
    tvg_firmware: str = "2.5.1"
    tvg_serial: str = ""
    r7_serial: str = ""
    worker: object = None  # its worker's process, once started

    @property
    def tool_dir(self):
        return os.path.join(self.root, "tools")

    @property
    def state_dir(self):
        return os.path.join(self.root, "board-state")

    @property
    def worker_dir(self):
        return os.path.join(self.root, "worker")

    @property
    def run_dir(self):
        """Where this host's builds keep the program, report, logs and temporary files."""
        return os.path.join(self.worker_dir, self.name, "build", "run")

    def describe_boards(self, wired=True):
        lines = [f"board r7 {self.r7} {self.r7_serial or f'73{self.r7:05d}'} 3.2.0",
                 f"board tvg {self.tvg} {self.tvg_serial or f'69{self.tvg:05d}'} "
                 f"{self.tvg_firmware}"]
        if wired:
            lines.append(f"wire {self.tvg} {self.r7}")
        _write(os.path.join(self.state_dir, "host.conf"), "\n".join(lines) + "\n")

    def journal(self):
        """The board tools' invocations on this host, one argv a line."""
        try:
            with open(os.path.join(self.state_dir, "journal.log"), encoding="utf-8") as file:
                return [line.split("\t") for line in file.read().splitlines()]
        except FileNotFoundError:
            return []


class ScratchLab:
    def __init__(self, lab_source, run_dir, private_run_lock, hosts, settings="", database=None,
                 tables=""):
        """`settings`: more lines of the description's [master] table;
        `database`: the URL of Buildbot's database on a server (default: SQLite);
        `tables`: more tables of the description ([mail], [push])."""
        self.tables = tables
        self.lab_source = lab_source
        self.settings = settings + (f"database = \"{database}\"\n" if database else "")
        self.database = database
        self.run_dir = run_dir
        self.private_run_lock = private_run_lock
        self.hosts = hosts
        self.worker_port, self.web_port = _free_ports(2)
        self.root = tempfile.mkdtemp(prefix="lab-selftest-")
        self.master_dir = os.path.join(self.root, "master")
        self.api = MasterApi(self.web_port)
        self.web_password = secrets.token_hex(16)
        # In every worker's environment, as a secret of the host would be.
        self.worker_secret = secrets.token_hex(16)
        self.processes = []
        # Sessions whose leader was killed alone: what else is in them ends with the lab.
        self.left_sessions = []
        # More of the master's environment, and folders before its PYTHONPATH (a benchmark's probe).
        self.master_environment = {}
        self.master_python_path = []
        for host in hosts:
            host.root = os.path.join(self.root, host.name)

    def start(self, revision, deadline):
        passwords = {host.name: secrets.token_hex(16) for host in self.hosts}
        self._create_master(passwords)
        self.publish(revision, os.path.join(self.run_dir, PROGRAM))
        for host in self.hosts:
            self._create_host(host, passwords[host.name])
        self.start_master(deadline)
        for host in self.hosts:
            if not host.offline:
                self.start_worker(host)
        wait_until(self._all_workers_connected, deadline, "the workers to connect")

    def publish(self, revision, program):
        _run(sys.executable, os.path.join(self.lab_source, "publish-program"), program,
             self.master_dir, revision)

    def start_master(self, deadline):
        """Starts the master (again) and logs in."""
        self.master = self._start(["buildbot", "start", "--nodaemon", self.master_dir],
                                  PYTHONPATH=os.pathsep.join(
                                      self.master_python_path
                                      + [os.path.join(self.lab_source, "www")]),
                                  **self.master_environment)
        wait_until(self._logged_in, deadline, "the master's web port")

    def kill_master(self):
        """Kills the master at once, as a crash or a power cut would."""
        kill_session(self.master, STOP_GRACE_SECONDS)
        self.processes.remove(self.master)

    def stop_master(self):
        """Stops the master as its service manager does (SIGTERM), and waits."""
        end_session(self.master, STOP_GRACE_SECONDS * 3)
        self.processes.remove(self.master)

    def reconfigure(self, settings, deadline):
        """Rewrites the description with `settings` as the [master] table's
        extra lines and has the master reread it (SIGHUP, as a reload does)."""
        self.settings = settings
        _write(os.path.join(self.master_dir, "lab.toml"), self._description())
        done = self.master_log_tail(100000).count("configuration update complete")
        self.master.send_signal(signal.SIGHUP)
        wait_until(lambda: self.master_log_tail(100000).count("configuration update complete")
                   > done, deadline, "the master to reread lab.toml")

    def start_worker(self, host):
        faults = {"SIMBOARD_FAULT": host.fault} if host.fault else {}
        host.worker = self._start([self.private_run_lock, "--", "buildbot-worker", "start",
                                   "--nodaemon", host.worker_dir],
                                  SIMBOARD_HOST_DIR=host.state_dir,
                                  LAB_HOST_SECRET=self.worker_secret, **faults)

    def kill_worker(self, host):
        """Kills the host's worker and whatever runs under it, as a crash
        or a power cut of the host would."""
        kill_session(host.worker, STOP_GRACE_SECONDS)
        self.processes.remove(host.worker)
        host.worker = None

    def kill_worker_alone(self, host):
        """Kills the host's worker process only, as the kernel's OOM killer
        or a mistaken kill would: what it started is left to fend for itself.
        Closing the lab ends what is left in its session."""
        host.worker.kill()
        host.worker.wait()
        self.processes.remove(host.worker)
        self.left_sessions.append(host.worker)
        host.worker = None

    def close(self):
        """Ends every process of the lab and removes its directory; returns
        what had to be killed."""
        killed = []
        for process in reversed(self.left_sessions + self.processes):
            killed += end_session(process, STOP_GRACE_SECONDS)
        self.processes.clear()
        self.left_sessions.clear()
        shutil.rmtree(self.root, ignore_errors=True)
        return killed

    def master_log_tail(self, lines=60):
        try:
            with open(os.path.join(self.master_dir, "twistd.log"), encoding="utf-8",
                      errors="replace") as file:
                return "".join(file.readlines()[-lines:])
        except OSError as error:
            return str(error)

    def _create_master(self, passwords):
        database = ["--db", self.database] if self.database else []
        _run("buildbot", "create-master", "--quiet", *database, self.master_dir)
        os.symlink(os.path.join(self.lab_source, "master.cfg"),
                   os.path.join(self.master_dir, "master.cfg"))
        _write(os.path.join(self.master_dir, "lab.toml"), self._description())
        password_file = os.path.join(self.master_dir, "worker-passwords")
        _write(password_file, "".join(f"{name} {word}\n" for name, word in passwords.items()))
        os.chmod(password_file, stat.S_IRUSR | stat.S_IWUSR)
        users_file = os.path.join(self.master_dir, "web-users")
        _write(users_file, f"{WEB_USER} {self.web_password}\n")
        os.chmod(users_file, stat.S_IRUSR | stat.S_IWUSR)

    def _description(self):
        text = (f"[master]\nworker_port = {self.worker_port}\nweb_port = {self.web_port}\n"
                f"interface = \"127.0.0.1\"\nurl = \"http://127.0.0.1:{self.web_port}/\"\n"
                f"nightly = \"03:15\"\n{self.settings}")
        for host in self.hosts:
            text += (f"\n[[host]]\nworker = \"{host.name}\"\ntool_dir = \"{host.tool_dir}\"\n"
                     f"pairs = [ {{ tvg = {host.tvg}, r7 = {host.r7} }} ]\n")
        return text + self.tables

    def _create_host(self, host, password):
        # The maker's tools and library, which the program itself does not join.
        copy_run_directory(self.run_dir, host.tool_dir, leave_out=[PROGRAM])
        os.makedirs(host.state_dir)
        host.describe_boards()
        _run("buildbot-worker", "create-worker", "--quiet", host.worker_dir,
             f"127.0.0.1:{self.worker_port}", host.name, password)

    def _start(self, command, **environment):
        log = open(os.path.join(self.root, os.path.basename(command[-1]) + ".out"), "wb")
        with log:
            process = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                env={**os.environ, **environment}, start_new_session=True)
        self.processes.append(process)
        return process

    def _logged_in(self):
        self._check_running()
        try:
            self.api.login(WEB_USER, self.web_password)
        except urllib.error.HTTPError:
            raise
        except OSError:
            return False
        return True

    def _all_workers_connected(self):
        self._check_running()
        try:
            workers = self.api.get("workers")["workers"]
        except OSError:
            return False
        connected = {item["name"] for item in workers if item["connected_to"]}
        return connected >= {host.name for host in self.hosts if not host.offline}


    def _check_running(self):
        for process in self.processes:
            if process.poll() is not None:
                raise AssertionError(f"{process.args} ended with {process.returncode}:\n"
                                     + self.master_log_tail())


def _free_ports(count):
    """Ports free now and below the kernel's range for outgoing connections:
    a port picked from that range may be taken by any connection (another
    lab's workers, say) before the master listens on it."""
    with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="utf-8") as file:
        first_outgoing = int(file.read().split()[0])
    candidates = random.sample(range(LISTEN_PORTS_FROM, first_outgoing),
                               first_outgoing - LISTEN_PORTS_FROM)
    sockets = []
    try:
        for port in candidates:
            item = socket.socket()
            try:
                item.bind(("127.0.0.1", port))
            except OSError:
                item.close()
                continue
            sockets.append(item)
            if len(sockets) == count:
                return [item.getsockname()[1] for item in sockets]
        raise AssertionError(f"no {count} free ports from {LISTEN_PORTS_FROM} to {first_outgoing}")
    finally:
        for item in sockets:
            item.close()


def _run(*command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")


def _write(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
