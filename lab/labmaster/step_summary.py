"""A step's last summary, kept. Buildbot (3.7) writes a step's summary at
most once a second; when a step ends while such a write is under way, the
final summary, asked for meanwhile, is dropped and the step says "running"
for good (its build and results are right; its words are not). Each of the
lab's steps ends its `run` by waiting for a write under way, so that the
final summary is written after it."""

import functools

from twisted.internet import defer


def keeps_its_last_summary(run):
    """Decorates a step's `run`."""
    @functools.wraps(run)
    @defer.inlineCallbacks
    def run_then_let_the_summary_settle(step):
        try:
            return (yield defer.maybeDeferred(run, step))
        finally:
            yield step.updateSummary.stop()
            step.updateSummary.start()
    return run_then_let_the_summary_settle
