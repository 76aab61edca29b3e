"""Loaded by the lab master's Python when lab_scale.py --probe puts this
folder on its PYTHONPATH: a sampling profile of the master (every thread's
innermost frames of our and Buildbot's code, 200 times a second, leaving
out threads that wait) and a count of the SQL statements it runs, by kind
and table, written as JSON to $LAB_MASTER_PROBE when the master ends."""

import atexit
import collections
import json
import os
import re
import sys
import threading
import time

OUT = os.environ.get("LAB_MASTER_PROBE")
INTERVAL_SECONDS = 0.005
# A thread whose innermost frame is one of these is waiting, not working.
WAITING = ("poll", "wait", "select", "get", "_worker", "acquire", "sleep", "doPoll")
STATEMENT = re.compile(r"^\s*(\w+)(?:.*?\b(?:FROM|INTO|UPDATE)\s+(\w+))?", re.S | re.I)


def _place(frame):
    return f"{os.path.basename(frame.f_code.co_filename)}:{frame.f_code.co_name}"


def _attributed(frame):
    """The innermost frame in Buildbot's, Twisted's, SQLAlchemy's or the lab's code."""
    chain = []
    while frame is not None:
        chain.append(frame)
        frame = frame.f_back
    for item in chain:
        path = item.f_code.co_filename
        if "/buildbot/" in path or "labmaster" in path or "lab_www" in path:
            return _place(item)
    return _place(chain[0])


class Probe:
    def __init__(self):
        self.samples = {"main": collections.Counter(), "other": collections.Counter()}
        self.statements = collections.Counter()
        self.main = threading.main_thread().ident
        threading.Thread(target=self._sample, daemon=True, name="lab-probe").start()
        self._count_statements()
        atexit.register(self._write)

    def _sample(self):
        me = threading.get_ident()
        while True:
            time.sleep(INTERVAL_SECONDS)
            for ident, frame in sys._current_frames().items():
                if ident == me or frame.f_code.co_name in WAITING:
                    continue
                kind = "main" if ident == self.main else "other"
                self.samples[kind][_attributed(frame)] += 1

    def _count_statements(self):
        try:
            from sqlalchemy import event
            from sqlalchemy.engine import Engine
        except ImportError:
            return

        def count(_conn, _cursor, statement, *_):
            match = STATEMENT.match(statement)
            verb = match.group(1).upper() if match else "?"
            table = (match.group(2) or "") if match else ""
            self.statements[f"{verb} {table}".strip()] += 1

        event.listen(Engine, "before_cursor_execute", count)

    def _write(self):
        with open(OUT, "w", encoding="utf-8") as file:
            json.dump({"interval_seconds": INTERVAL_SECONDS,
                       "samples": {kind: dict(counter) for kind, counter in self.samples.items()},
                       "statements": dict(self.statements)}, file)


if OUT:
    Probe()
