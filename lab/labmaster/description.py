"""The lab description: the master's settings and every lab host with its
tool directory and board pairs, read from a TOML file.

Unknown keys are errors, so that a misspelt setting is reported instead of
silently falling back to a default.
"""

import dataclasses
import os
import re
import tomllib
import urllib.parse

# Worker and builder names appear in paths on the master and the workers, and
# in the REST API's paths (Buildbot's identifiers).
NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.-]*")
# The lab-wide builder and the master's own worker that runs it; no host may
# take their names.
LAB_BUILDER = "lab"
MASTER_WORKER = "lab-master"
# The builder that records a person's word on a bench's health.
HEALTH_BUILDER = "health"
# The builder that prunes old results every night (retention.py).
PRUNE_BUILDER = "prune"
# The builder and worker of Buildbot's janitor, which prunes old build logs.
JANITOR = "__Janitor"
RESERVED_NAMES = (LAB_BUILDER, MASTER_WORKER, HEALTH_BUILDER, PRUNE_BUILDER, JANITOR)
# Buildbot's database: SQLite in the master's directory unless a database
# server's URL is given.
DEFAULT_DATABASE = "sqlite:///state.sqlite"
DATABASE_SCHEMES = ("sqlite", "postgresql", "postgresql+psycopg2")
# Tables that other parts of labmaster read (reporting_settings.py).
OPTIONAL_SECTIONS = ("mail", "push")
# The [master] settings of the benches' health checks.
HEALTH_KEYS = ("health_revision", "health_every_days", "rerun_failures", "min_healthy_hosts")


class LabDescriptionError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Pair:
    tvg: int
    r7: int

    def __str__(self):
        return f"TVG {self.tvg} / R7 {self.r7}"


@dataclasses.dataclass(frozen=True)
class Host:
    worker: str
    tool_dir: str
    pairs: tuple


@dataclasses.dataclass(frozen=True)
class HealthSettings:
    # The known-good revision a health check runs; "" runs none.
    revision: str = ""
    # A host's health check is due this long after its last passing one.
    every_days: float = 7
    # How often a failed lab build is run again at the same revision.
    rerun_failures: int = 0
    # Fewer healthy hosts that answered leave a lab run inconclusive.
    min_healthy_hosts: int = 1


@dataclasses.dataclass(frozen=True)
class MasterSettings:
    worker_port: int
    web_port: int
    interface: str
    url: str
    nightly_hour: int
    nightly_minute: int
    # Reading the page and the REST API without a login; every change needs one.
    read_without_login: bool
    # How long a lab run waits for each host's build before it answers for it.
    host_wait_seconds: float
    # Results and build logs older than this are pruned.
    keep_days: float
    health: HealthSettings = HealthSettings()
    # A host whose worker says nothing for this long is unreachable.
    host_silence_seconds: float = 60
    # SQLAlchemy's URL of Buildbot's database; never with a password in it.
    database: str = DEFAULT_DATABASE


@dataclasses.dataclass(frozen=True)
class Lab:
    master: MasterSettings
    hosts: tuple
    sections: dict  # of OPTIONAL_SECTIONS, those given


def load_lab(path):
    try:
        with open(path, "rb") as file:
            data = tomllib.load(file)
    except (OSError, tomllib.TOMLDecodeError) as error:
        raise LabDescriptionError(f"{path}: {error}") from error
    try:
        return _lab(data)
    except LabDescriptionError as error:
        raise LabDescriptionError(f"{path}: {error}") from error


def _lab(data):
    _only_keys(data, "the description", {"master", "host", *OPTIONAL_SECTIONS})
    master = _master(_table(data, "master", "the description"))
    hosts = tuple(_host(item, index)
                  for index, item in enumerate(_list(data, "host", "the description"), 1))
    if not hosts:
        raise LabDescriptionError("no [[host]] is described")
    _no_repeats([host.worker for host in hosts], "worker")
    return Lab(master, hosts, {key: data[key] for key in OPTIONAL_SECTIONS if key in data})


def _master(table):
    where = "[master]"
    _only_keys(table, where, {"worker_port", "web_port", "interface", "url", "nightly",
                              "read_without_login", "host_wait_minutes", "keep_days",
                              "database", "host_silence_seconds", *HEALTH_KEYS})
    worker_port = _port(table, "worker_port", where)
    web_port = _port(table, "web_port", where)
    interface = table.get("interface", "")
    if not isinstance(interface, str):
        raise LabDescriptionError(f"{where} interface must be a text")
    url = _text(table, "url", where)
    hour, minute = _clock_time(_text(table, "nightly", where), where)
    read_without_login = table.get("read_without_login", True)
    if not isinstance(read_without_login, bool):
        raise LabDescriptionError(f"{where} read_without_login must be true or false")
    host_wait_minutes = _positive_number(table, "host_wait_minutes", where, 30)
    keep_days = _positive_number(table, "keep_days", where, 90)
    return MasterSettings(worker_port, web_port, interface, url, hour, minute,
                          read_without_login, host_wait_minutes * 60, keep_days,
                          _health(table, where),
                          host_silence_seconds=_positive_number(table, "host_silence_seconds",
                                                                where, 60),
                          database=_database(table, where))


def _database(table, where):
    """The URL, checked; an error never repeats it, since it might hold a password."""
    url = table.get("database", DEFAULT_DATABASE)
    if not isinstance(url, str) or not url:
        raise LabDescriptionError(f"{where} database must be a database URL (a text)")
    try:
        parts = urllib.parse.urlsplit(url)
        password = parts.password
    except ValueError:
        raise LabDescriptionError(f"{where} database is not a URL") from None
    if parts.scheme not in DATABASE_SCHEMES:
        raise LabDescriptionError(f"{where} database must be a URL of "
                                  f"{', '.join(scheme + '://' for scheme in DATABASE_SCHEMES)}")
    if password is not None:
        raise LabDescriptionError(
            f"{where} database holds a password: passwords do not belong in this file; "
            "use the database server's peer login on its socket, or the master user's ~/.pgpass")
    return url


def _health(table, where):
    revision = table.get("health_revision", "")
    if not isinstance(revision, str):
        raise LabDescriptionError(f"{where} health_revision must be a text")
    return HealthSettings(revision,
                          _positive_number(table, "health_every_days", where, 7),
                          _count(table, "rerun_failures", where, 0, 0),
                          _count(table, "min_healthy_hosts", where, 1, 1))


def _host(table, index):
    if not isinstance(table, dict):
        raise LabDescriptionError(f"host {index} must be a table")
    where = f"host {index}"
    _only_keys(table, where, {"worker", "tool_dir", "pairs"})
    worker = _text(table, "worker", where)
    if not NAME.fullmatch(worker) or worker in RESERVED_NAMES:
        raise LabDescriptionError(
            f"{where}: worker name '{worker}' must be letters, digits, '_', '.' and '-', "
            f"start with a letter or '_', and be none of {', '.join(RESERVED_NAMES)}")
    where = f"host '{worker}'"
    tool_dir = _text(table, "tool_dir", where)
    if not os.path.isabs(tool_dir):
        raise LabDescriptionError(f"{where}: tool_dir must be an absolute path")
    pairs = tuple(_pair(item, where) for item in _list(table, "pairs", where))
    if not pairs:
        raise LabDescriptionError(f"{where}: pairs must list at least one board pair")
    _no_repeats([str(pair) for pair in pairs], f"{where}: pair")
    return Host(worker, tool_dir, pairs)


def _pair(table, where):
    if not isinstance(table, dict):
        raise LabDescriptionError(f"{where}: each pair must be a table like {{ tvg = 1, r7 = 0 }}")
    _only_keys(table, f"{where}: a pair", {"tvg", "r7"})
    return Pair(_unit(table, "tvg", where), _unit(table, "r7", where))


def _unit(table, key, where):
    value = table.get(key)
    if not isinstance(value, int) or isinstance(value, bool) or value < 0:
        raise LabDescriptionError(f"{where}: pair {key} must be a unit number (0 or more)")
    return value


def _port(table, key, where):
    value = table.get(key)
    if not isinstance(value, int) or isinstance(value, bool) or not 1 <= value <= 65535:
        raise LabDescriptionError(f"{where} {key} must be a port number (1..65535)")
    return value


def _count(table, key, where, default, least):
    value = table.get(key, default)
    if not isinstance(value, int) or isinstance(value, bool) or value < least:
        raise LabDescriptionError(f"{where} {key} must be a whole number ({least} or more)")
    return value


def _positive_number(table, key, where, default):
    value = table.get(key, default)
    if not isinstance(value, (int, float)) or isinstance(value, bool) or not value > 0:
        raise LabDescriptionError(f"{where} {key} must be a number above 0")
    return value


def _clock_time(text, where):
    match = re.fullmatch(r"(\d{1,2}):(\d{2})", text)
    if not match or int(match[1]) > 23 or int(match[2]) > 59:
        raise LabDescriptionError(f"{where} nightly must be a time of day like \"02:30\"")
    return int(match[1]), int(match[2])


def _text(table, key, where):
    value = table.get(key)
    if not isinstance(value, str) or not value:
        raise LabDescriptionError(f"{where} needs {key} (a non-empty text)")
    return value


def _table(data, key, where):
    value = data.get(key)
    if not isinstance(value, dict):
        raise LabDescriptionError(f"{where} needs a [{key}] table")
    return value


def _list(data, key, where):
    value = data.get(key, [])
    if not isinstance(value, list):
        raise LabDescriptionError(f"{where}: {key} must be a list")
    return value


def _only_keys(table, where, known):
    unknown = sorted(set(table) - known)
    if unknown:
        raise LabDescriptionError(
            f"{where} has unknown key(s) {', '.join(unknown)}; known: {', '.join(sorted(known))}")


def _no_repeats(names, what):
    repeated = sorted({name for name in names if names.count(name) > 1})
    if repeated:
        raise LabDescriptionError(f"{what} {', '.join(repeated)} is described more than once")
