"""Each bench's health, kept by the master in one file of its base directory
(`bench-health.json`), so that it survives restarts: the state, since when,
why and by whom, every change before it, the last passing health check and
the identity the bench showed last.

    good         the last health check passed, or a person said so
    unknown      new, or its identity changed: a health check is due
    suspect      it failed a lab build: a health check is due
    bad          its health check failed: no lab builds until a person says good
    maintenance  a person took it out of service, with a reason
    retired      a person retired it, with a reason

The file is replaced as a whole (written beside it, then renamed over it),
so a crash leaves the old one or the new one, never half of each. A lab
run notes the identities its builds showed and saves them in one write
after each round of builds; a change of state is saved at once. The file
is read again only once it has been replaced: a lab run reads each
bench's record several times per build, and the file holds every bench."""

import dataclasses
import json
import os
import time

GOOD, UNKNOWN, SUSPECT, BAD, MAINTENANCE, RETIRED = (
    "good", "unknown", "suspect", "bad", "maintenance", "retired")
STATES = (GOOD, UNKNOWN, SUSPECT, BAD, MAINTENANCE, RETIRED)
# What a logged-in person may set.
SET_BY_PEOPLE = (MAINTENANCE, GOOD, RETIRED)
# A bench in one of these gets no lab builds and does not fail a lab run.
OUT_OF_SERVICE = (BAD, MAINTENANCE, RETIRED)
HEALTH_FILE = "bench-health.json"
# The file's hosts as this process last read them: {path: (its stat, hosts)}.
_READ = {}
# Changes kept per bench; the oldest go first.
KEPT_CHANGES = 200


@dataclasses.dataclass(frozen=True)
class Change:
    state: str
    at: float        # epoch seconds
    reason: str
    by: str = ""     # the person who made it; "" for the lab's own

    def text(self):
        who = f" by {self.by}" if self.by else ""
        return f"{self.state} since {utc_text(self.at)}{who}: {self.reason}"


@dataclasses.dataclass(frozen=True)
class BenchRecord:
    changes: tuple = ()           # of Change, oldest first
    last_good_check: float = None  # epoch seconds of the last passing health check
    last_good_build: int = None   # that health check's build number
    identity: dict = None         # the identity of its last recorded build
    identity_build: int = None    # that build's number

    @property
    def state(self):
        return self.changes[-1].state if self.changes else UNKNOWN

    @property
    def latest(self):
        return self.changes[-1] if self.changes else None

    def text(self):
        return self.latest.text() if self.latest else f"{UNKNOWN}: a new bench"

    def check_due(self, every_days, now):
        return (self.state in (UNKNOWN, SUSPECT) or self.last_good_check is None
                or now - self.last_good_check >= every_days * 86400)


def utc_text(epoch):
    return time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(epoch))


class HealthStore:
    def __init__(self, master_dir):
        self.path = os.path.join(master_dir, HEALTH_FILE)
        # Identities noted and not saved yet: {host: (identity, build number)}.
        self.noted = {}

    def record(self, host):
        return _record(self._noted(host, self._read().get(host, {})))

    def records(self):
        hosts = self._read()
        return {host: _record(self._noted(host, hosts.get(host, {})))
                for host in set(hosts) | set(self.noted)}

    def change(self, host, state, reason, by="", at=None):
        """Records `host`'s new state; a state it is in already is kept with
        its first reason."""
        if state not in STATES:
            raise ValueError(f"unknown health state {state}")
        data = self._load()
        item = data.setdefault(host, {})
        changes = item.setdefault("changes", [])
        if changes and changes[-1]["state"] == state and not by:
            return
        changes.append(dataclasses.asdict(Change(state, at or time.time(), reason, by)))
        del changes[:-KEPT_CHANGES]
        self._write(data)

    def passed_check(self, host, reason, build_number=None, at=None):
        at = at or time.time()
        data = self._load()
        item = data.setdefault(host, {})
        item["last_good_check"], item["last_good_build"] = at, build_number
        self._write(data)
        self.change(host, GOOD, reason, at=at)

    def note_identity(self, host, identity, build_number):
        """Kept until `save_identities`; the records show it meanwhile."""
        self.noted[host] = (identity, build_number)

    def save_identities(self):
        if not self.noted:
            return
        data = self._load()
        for host, (identity, build_number) in self.noted.items():
            item = data.setdefault(host, {})
            item["identity"], item["identity_build"] = identity, build_number
        self._write(data)
        self.noted.clear()

    def _noted(self, host, item):
        if host not in self.noted:
            return item
        identity, build_number = self.noted[host]
        return {**item, "identity": identity, "identity_build": build_number}

    def _read(self):
        """The file's hosts as last read, for reading only; read again once replaced."""
        key = _file_key(self.path)
        if key is None:
            return {}
        known = _READ.get(self.path)
        if known is None or known[0] != key:
            known = _READ[self.path] = (key, self._load())
        return known[1]

    def _load(self):
        """The file's hosts, parsed anew, for the caller to change."""
        try:
            with open(self.path, encoding="utf-8") as file:
                return json.load(file).get("hosts", {})
        except FileNotFoundError:
            return {}

    def _write(self, data):
        staging = f"{self.path}.{os.getpid()}"
        try:
            with open(staging, "w", encoding="utf-8") as file:
                json.dump({"hosts": data}, file, indent=1, sort_keys=True)
                file.flush()
                os.fsync(file.fileno())
            os.replace(staging, self.path)
            _READ[self.path] = (_file_key(self.path), data)
        finally:
            if os.path.exists(staging):
                os.unlink(staging)


def _file_key(path):
    """What tells one version of the file from the next (each is a new file); None: no file."""
    try:
        status = os.stat(path)
    except FileNotFoundError:
        return None
    return status.st_ino, status.st_mtime_ns, status.st_size


def _record(item):
    return BenchRecord(tuple(Change(**change) for change in item.get("changes", ())),
                       item.get("last_good_check"), item.get("last_good_build"),
                       item.get("identity"), item.get("identity_build"))
