"""A scratch lab on a network of its own: the master in a network namespace,
each host's worker in one of its own, all on a bridge in a further
namespace; addresses only inside those namespaces (10.77.0.0/24), never in
the one the test started in. The test process itself moves into the
master's namespace (its main thread, which starts every process), so the
REST API and the master's ports are reached there on 127.0.0.1.

Faults: `partition(host)` drops every packet in and out of a host's
namespace (nftables) until `heal(host)`; a host made with `delayed=True`
reaches the bridge through a VDE switch and `wirefilter`, which delays each
direction by DELAY (150 ± 50 ms: a round trip of 300 ± 100 ms).

`close` ends the lab's processes, the VDE switches and filters, and deletes
every namespace (with its links, bridge and rules); it runs on SIGTERM too
(the caller's handler raises SystemExit, which unwinds to it)."""

import ctypes
import os
import secrets
import shutil
import subprocess
import tempfile

from processes import end_session
from scratch_lab import STOP_GRACE_SECONDS, ScratchLab

SUBNET = "10.77.0"
MASTER_ADDRESS = f"{SUBNET}.1"
DELAY = "150+50"
CLONE_NEWNET = 0x40000000
# The README's worker recipe: a word to the master every 10 s.
WORKER_KEEPALIVE_SECONDS = 10
TOOLS = ("ip", "nft", "vde_switch", "wirefilter")


def network_tools_missing():
    """Why no namespaced lab can be made here, or None."""
    if os.geteuid() != 0:
        return "network namespaces need root"
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        return (f"{', '.join(missing)} not installed: apt-get install iproute2 nftables vde2")
    return None


class NetworkLab(ScratchLab):
    def __init__(self, *args, delayed=(), **kwargs):
        """`delayed`: names of the hosts behind a slow link."""
        super().__init__(*args, **kwargs)
        self.tag = secrets.token_hex(3)
        self.net_dir = tempfile.mkdtemp(prefix="lab-network-")
        self.namespaces = []
        self.links = []  # VDE switches and wirefilters
        self.delayed = set(delayed)
        self.address = {host.name: f"{SUBNET}.{10 + index}"
                        for index, host in enumerate(self.hosts)}

    def start(self, revision, deadline):
        self._make_network()
        self.enter()
        super().start(revision, deadline)

    def enter(self):
        """Moves the calling thread into the master's namespace, where the
        lab's REST API and ports are on 127.0.0.1; connections made before
        stay where they were made."""
        enter_namespace(f"/run/netns/{self._namespace('master')}")

    def partition(self, host):
        _run("ip", "netns", "exec", self._namespace(host.name), "nft", "-f", "-",
             stdin="table inet lab_partition {\n"
                   " chain in { type filter hook input priority 0; policy drop; iif lo accept; }\n"
                   " chain out { type filter hook output priority 0; policy drop; oif lo accept; }\n"
                   "}\n")

    def heal(self, host):
        _run("ip", "netns", "exec", self._namespace(host.name), "nft", "delete", "table", "inet",
             "lab_partition")

    def close(self):
        killed = super().close()
        for link in reversed(self.links):
            killed += end_session(link, STOP_GRACE_SECONDS)
        self.links.clear()
        for namespace in reversed(self.namespaces):
            subprocess.run(["ip", "netns", "delete", namespace], capture_output=True)
        self.namespaces.clear()
        shutil.rmtree(self.net_dir, ignore_errors=True)
        return killed

    def leftover_namespaces(self):
        listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
        return [line.split()[0] for line in listed.splitlines() if self.tag in line]

    # The scratch lab's hooks: where the master listens, where workers connect.

    def _description(self):
        return super()._description().replace('interface = "127.0.0.1"\n', "")

    def _create_host(self, host, password):
        super()._create_host(host, password)
        tac = os.path.join(host.worker_dir, "buildbot.tac")
        with open(tac, encoding="utf-8") as file:
            text = file.read()
        text = text.replace("buildmaster_host = '127.0.0.1'",
                            f"buildmaster_host = '{MASTER_ADDRESS}'")
        text = text.replace("keepalive = 600", f"keepalive = {WORKER_KEEPALIVE_SECONDS}")
        with open(tac, "w", encoding="utf-8") as file:
            file.write(text)

    def start_worker(self, host):
        faults = {"SIMBOARD_FAULT": host.fault} if host.fault else {}
        # `ip netns exec` leads the worker's session and execs the rest.
        host.worker = self._start(["ip", "netns", "exec", self._namespace(host.name),
                                   self.private_run_lock, "--", "buildbot-worker", "start",
                                   "--nodaemon", host.worker_dir],
                                  SIMBOARD_HOST_DIR=host.state_dir,
                                  LAB_HOST_SECRET=self.worker_secret, **faults)

    # The network.

    def _namespace(self, name):
        return f"lab-{self.tag}-{name}"

    def _make_network(self):
        switch = self._add_namespace("switch")
        _run("ip", "-n", switch, "link", "add", "br0", "type", "bridge")
        _run("ip", "-n", switch, "link", "set", "br0", "up")
        self._plug("master", MASTER_ADDRESS)
        for host in self.hosts:
            if host.name in self.delayed:
                self._plug_delayed(host.name, self.address[host.name])
            else:
                self._plug(host.name, self.address[host.name])

    def _add_namespace(self, name):
        namespace = self._namespace(name)
        _run("ip", "netns", "add", namespace)
        self.namespaces.append(namespace)
        _run("ip", "-n", namespace, "link", "set", "lo", "up")
        return namespace

    def _plug(self, name, address):
        """A veth pair: eth0 in the namespace, its peer on the bridge."""
        namespace, switch = self._add_namespace(name), self._namespace("switch")
        port = f"p{len(self.namespaces)}"
        _run("ip", "-n", switch, "link", "add", port, "type", "veth", "peer", "name", "eth0",
             "netns", namespace)
        _run("ip", "-n", switch, "link", "set", port, "master", "br0", "up")
        self._address(namespace, "eth0", address)

    def _plug_delayed(self, name, address):
        """tap0 in the namespace on a VDE switch of its own, a wirefilter to a
        VDE switch whose tap is on the bridge."""
        namespace, switch = self._add_namespace(name), self._namespace("switch")
        near, far = (os.path.join(self.net_dir, f"{name}-{side}") for side in ("near", "far"))
        port = f"t{len(self.namespaces)}"
        for where, socket, tap in ((namespace, near, "tap0"), (switch, far, port)):
            _run("ip", "-n", where, "tuntap", "add", "dev", tap, "mode", "tap")
            self._link(["ip", "netns", "exec", where, "vde_switch", "--sock", socket, "--tap", tap])
        _run("ip", "-n", switch, "link", "set", port, "master", "br0", "up")
        self._address(namespace, "tap0", address)
        self._link(["wirefilter", "--vde-plug", f"{near}:{far}", "--delay", DELAY, "--nofifo"])

    def _address(self, namespace, device, address):
        _run("ip", "-n", namespace, "addr", "add", f"{address}/24", "dev", device)
        _run("ip", "-n", namespace, "link", "set", device, "up")

    def _link(self, command):
        """A VDE process, in a session of its own; its console stays open
        (an end of its standard input would end it) until `close`."""
        self.links.append(subprocess.Popen(command, stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           start_new_session=True))


def enter_namespace(path):
    """Moves the calling thread into the network namespace of `path` (a
    namespace file: /run/netns/NAME, /proc/PID/ns/net)."""
    libc = ctypes.CDLL(None, use_errno=True)
    with open(path, "rb") as file:
        if libc.setns(file.fileno(), CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), f"setns into {path}")


def _run(*command, stdin=None):
    result = subprocess.run(command, input=stdin, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
