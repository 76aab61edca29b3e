"""A wait that ends after a time or as soon as something calls `wake`."""

from twisted.internet import defer


class Wakeup:
    def __init__(self, reactor):
        self.reactor = reactor
        self.waiting = None
        self.timer = None

    def after(self, seconds):
        self.waiting = defer.Deferred()
        self.timer = self.reactor.callLater(seconds, self.wake)
        return self.waiting

    def wake(self, *event):
        self.cancel()
        waiting, self.waiting = self.waiting, None
        if waiting is not None:
            waiting.callback(None)

    def cancel(self):
        if self.timer is not None and self.timer.active():
            self.timer.cancel()
        self.timer = None
