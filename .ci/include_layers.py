#!/usr/bin/env python3
"""The program's libraries depend one way, from the top down: the top of
tests/ on pair/, evidence/ and process/; pair/ on evidence/ and process/;
evidence/ on process/; process/ on none of them. With tests/ the one include
root, the build no longer refuses a wrong-way include, so this check does:
it names every include in tests/ that reaches up, and exits 1 if there is one."""

import pathlib
import re
import sys

ALLOWED = {
    "process": {"process"},
    "evidence": {"evidence", "process"},
    "pair": {"pair", "evidence", "process"},
}
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def room_of(include):
    """The folder of tests/ an include names; "" for the top of tests/."""
    return include.split("/", 1)[0] if "/" in include else ""


def wrong_way(tests_dir):
    for path in sorted(tests_dir.rglob("*")):
        folder = path.relative_to(tests_dir).parts[0] if path.parent != tests_dir else ""
        if path.suffix not in (".h", ".cpp") or folder not in ALLOWED:
            continue
        for include in INCLUDE.findall(path.read_text(encoding="utf-8")):
            room = room_of(include)
            if (tests_dir / include).exists() and room not in ALLOWED[folder]:
                yield f"{path}: includes {include}, a room above {folder}/"


def main():
    tests_dir = pathlib.Path(__file__).resolve().parent.parent / "tests"
    found = list(wrong_way(tests_dir))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
