"""A bench's identity as one host build saw it: what the identity step of the
program's first test printed for each board (the maker's `fwinfo`: board
type, unit, serial number, firmware; the simulator first, then the grabber),
and the sha256 of each board tool and the board library in the tool
directory, which the run command writes beside the run logs.

The identity is a flat mapping, such as {"TVG firmware version": "2.5.1",
"fwinfo sha256": "..."}, kept as the build property `bench_identity`."""

import os
import re

PROPERTY = "bench_identity"
TOOLS = ("fwinfo", "mkframes", "tvgconf", "grabconf", "tvgplay", "grab", "libtarq.so.6")
# Written by the run command into the run logs' directory; not a run log.
HASH_FILE = "tools.sha256"
BOARDS = ("TVG", "R7")
MISSING = "missing"
_IDENTITY_BLOCK = re.compile(r"^Running: \./fwinfo [^\n]*\n(.*?)^Command '\./fwinfo' ",
                             re.MULTILINE | re.DOTALL)
_FIELD = re.compile(r"^([A-Za-z][A-Za-z0-9 ]*?)\s*:\s*(.+?)\s*$", re.MULTILINE)
_HASH_LINE = re.compile(r"^([0-9a-f]{64})  (.+)$", re.MULTILINE)


def identity_of(run_logs, logs_dir):
    """The identity from a build's run logs (their texts, the first test's
    first) and the tools' hashes beside them in the run logs' directory (as
    uploaded to the master); empty where the run did not get to it."""
    identity = _tool_hashes(_read(os.path.join(logs_dir, HASH_FILE)))
    for text in run_logs:
        boards = boards_in_run_log(text)
        if boards:
            return {**boards, **identity}
    return identity


def boards_in_run_log(text):
    """Each board's fields from the run log's identity blocks."""
    identity = {}
    for board, block in zip(BOARDS, _IDENTITY_BLOCK.findall(text)):
        identity.update((f"{board} {key}", value) for key, value in _FIELD.findall(block))
    return identity


def _tool_hashes(text):
    if not text:
        return {}
    found = {name: digest for digest, name in _HASH_LINE.findall(text)}
    return {f"{tool} sha256": found.get(tool, MISSING) for tool in TOOLS}


def per_bench(key):
    """Whether a field tells one bench from another (unit, serial number)
    rather than being alike on a healthy lab's benches."""
    return key.endswith(" unit") or "serial" in key


def drift(identities):
    """{host: [(key, value, most hosts' value)]}: each field that is alike on
    most benches and differs on this one. `identities`: {host: identity}."""
    found = {}
    keys = sorted({key for identity in identities.values() for key in identity
                   if not per_bench(key)})
    for key in keys:
        values = [identity[key] for identity in identities.values() if key in identity]
        most = _most_common(values)
        if most is None:
            continue
        for host, identity in identities.items():
            if identity.get(key, most) != most:
                found.setdefault(host, []).append((key, identity[key], most))
    return found


def changes(before, after):
    """[(key, before's value, after's value)] of each field both name and that differs."""
    return [(key, before[key], after[key]) for key in sorted(before)
            if key in after and before[key] != after[key]]


def _most_common(values):
    """The one value held more often than any other, or None on a tie."""
    counts = sorted(((values.count(value), value) for value in set(values)), reverse=True)
    if len(counts) > 1 and counts[0][0] == counts[1][0]:
        return None
    return counts[0][1]


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except OSError:
        return ""
