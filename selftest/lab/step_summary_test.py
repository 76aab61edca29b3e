"""Unit test of the lab steps' last summary (labmaster/step_summary.py)
against Buildbot's own debounced summary update: a step that ends while an
earlier summary is still being written must still end with its final one.
It needs Twisted and Buildbot: run with the interpreter of Debian's
buildbot; 77 (a skip) where they are missing, a failure under CI."""

import os
import sys
import types
import unittest

try:
    from buildbot.util import debounce
    from twisted.internet import defer, task
except ImportError as missing:
    if os.environ.get("CI"):
        sys.exit(f"FAIL: {missing} (.ci/run installs Buildbot)")
    print(f"SKIP: {missing}")
    sys.exit(77)

from labmaster.step_summary import keeps_its_last_summary  # noqa: E402


class Step:
    """What of a Buildbot step writes its summary: Buildbot's debounced
    update, each write a Deferred that the test ends by hand."""

    def __init__(self):
        self.master = types.SimpleNamespace(reactor=task.Clock())
        self.running = True
        self.writes = []
        self.written = []

    @debounce.method(wait=1)
    def updateSummary(self):
        summary = "running" if self.running else "finished"
        write = defer.Deferred()
        write.addCallback(lambda _: self.written.append(summary))
        self.writes.append(write)
        return write


def end_of_step(step):
    """What Buildbot's startStep does once `run` has ended."""
    step.running = False
    step.updateSummary()
    return step.updateSummary.stop()


def run_with_a_write_under_way(run):
    """Runs `run` while the summary asked for at the step's start is being
    written; returns the summaries written, in order, and run's outcome."""
    step = Step()
    step.updateSummary()
    step.master.reactor.advance(1)
    outcome = []
    ended = defer.maybeDeferred(run, step)
    ended.addBoth(lambda result: outcome.append(result) or end_of_step(step))
    while not all(write.called for write in step.writes):
        next(write for write in step.writes if not write.called).callback(None)
    ended.addErrback(lambda _: None)
    return step.written, outcome[0]


def returns_two(step):
    return 2


def raises(step):
    raise ValueError("the step failed")


class LastSummaryTest(unittest.TestCase):
    def test_the_fault_it_mends_is_buildbots(self):
        written, _ = run_with_a_write_under_way(returns_two)
        self.assertEqual(["running"], written)

    def test_a_step_ends_with_its_final_summary_and_run_s_outcome(self):
        for run, check in ((returns_two, lambda outcome: self.assertEqual(2, outcome)),
                           (raises, lambda outcome: outcome.trap(ValueError))):
            with self.subTest(run=run.__name__):
                written, outcome = run_with_a_write_under_way(keeps_its_last_summary(run))
                self.assertEqual(["running", "finished"], written)
                check(outcome)


if __name__ == "__main__":
    unittest.main(verbosity=2)
