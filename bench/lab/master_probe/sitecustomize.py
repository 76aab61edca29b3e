"""Loaded by the lab master's Python when lab_scale.py --probe puts this
folder on its PYTHONPATH: a sampling profile of the master (every thread's
innermost frames of our and Buildbot's code, 200 times a second, leaving
out threads that wait), a count of the SQL statements it runs, by kind and
table, and who asked for them: the lab's function on the stack when the
event loop handed the work to a database thread (or Buildbot's own part
that did), with the statements and the database threads' CPU time for
each. Written as JSON to $LAB_MASTER_PROBE when the master ends."""

import atexit
import collections
import importlib.abc
import importlib.util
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
OURS = ("labmaster", "lab_www")
# Frames that only pass work on: the asker is further out.
PASSING_ON = ("/twisted/", "/buildbot/db/", "/buildbot/data/", "/buildbot/util/",
              "/buildbot/mq/", "/sqlalchemy/", "/master_probe/")
BUILDBOT = "/buildbot/"
# Where the master starts the reactor: outermost in every frame of the event loop.
REACTOR_ROOT = "/buildbot/scripts/"
API = ("/buildbot/data/", "/buildbot/mq/")
POOL_MODULE = "buildbot.db.pool"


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
        if BUILDBOT in path or any(name in path for name in OURS):
            return _place(item)
    return _place(chain[0])


def _asker(frame):
    """The lab's innermost function on the stack; else Buildbot's innermost
    part that does more than pass the work on; else the data API's or
    message queue's innermost part."""
    buildbot = passing_on = None
    while frame is not None:
        path = frame.f_code.co_filename
        if any(name in path for name in OURS):
            return "lab " + _place(frame)
        if BUILDBOT in path and REACTOR_ROOT not in path:
            if not any(part in path for part in PASSING_ON):
                buildbot = buildbot or "Buildbot " + _place(frame)
            elif any(part in path for part in API):
                passing_on = passing_on or "Buildbot " + _place(frame)
        frame = frame.f_back
    return buildbot or passing_on or "Buildbot (other)"


class _PatchOnImport(importlib.abc.MetaPathFinder):
    """Wraps Buildbot's database pool as soon as it is imported."""

    def __init__(self, patch):
        self.patch = patch

    def find_spec(self, name, path, target=None):
        if name != POOL_MODULE:
            return None
        sys.meta_path.remove(self)
        spec = importlib.util.find_spec(name)
        load = spec.loader.exec_module

        def exec_module(module):
            load(module)
            self.patch(module)
        spec.loader.exec_module = exec_module
        return spec


class Probe:
    def __init__(self):
        self.samples = {"main": collections.Counter(), "other": collections.Counter()}
        self.main_askers = collections.Counter()
        self.statements = collections.Counter()
        self.asker_statements = collections.Counter()
        self.asker_seconds = collections.Counter()
        self.current = threading.local()
        self.main = threading.main_thread().ident
        threading.Thread(target=self._sample, daemon=True, name="lab-probe").start()
        self._count_statements()
        sys.meta_path.insert(0, _PatchOnImport(self._wrap_pool))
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
                if kind == "main":
                    self.main_askers[_asker(frame)] += 1

    def _wrap_pool(self, module):
        probe = self
        for method in ("do", "do_with_engine"):
            original = getattr(module.DBThreadPool, method)

            def asked(pool, work, *args, _original=original, **kwargs):
                asker = _asker(sys._getframe(1))

                def timed(*work_args, **work_kwargs):
                    probe.current.asker = asker
                    started = time.thread_time()
                    try:
                        return work(*work_args, **work_kwargs)
                    finally:
                        probe.asker_seconds[asker] += time.thread_time() - started
                        probe.current.asker = None
                return _original(pool, timed, *args, **kwargs)
            setattr(module.DBThreadPool, method, asked)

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
            self.asker_statements[getattr(self.current, "asker", None) or "(no pool)"] += 1

        event.listen(Engine, "before_cursor_execute", count)

    def _write(self):
        with open(OUT, "w", encoding="utf-8") as file:
            json.dump({"interval_seconds": INTERVAL_SECONDS,
                       "samples": {kind: dict(counter) for kind, counter in self.samples.items()},
                       "main_askers": dict(self.main_askers),
                       "statements": dict(self.statements),
                       "asker_statements": dict(self.asker_statements),
                       "asker_seconds": dict(self.asker_seconds)}, file)


if OUT:
    Probe()
