"""The master's check of its workers. Buildbot sends a keepalive only once an
hour and never times one out, so a worker cut off by the network still
looks connected for hours. This service asks every connected worker for a
word every sixth of the silence limit (a cheap remote call that the worker
answers without logging); any message from the worker counts, and Buildbot
notes the time of the last one. A worker silent for the limit is
`unreachable`: those who listen are told (the lab step answers for its
host), and once it has stayed silent as long again, which gives a stop
sent into the silence time to arrive (TCP retries after a partition come
ever later), its connection is dropped, which ends its build as lost and
lets the worker log in anew when its network comes back."""

import time

from buildbot.util import service
from twisted.internet import defer, task
from twisted.python import log

NAME = "lab_worker_contact"
CHECKS_PER_SILENCE = 6
# Silent this many times the limit, a worker loses its connection.
DROP_AFTER_SILENCES = 2


class WorkerContact(service.BuildbotService):
    name = NAME

    def checkConfig(self, silence_seconds):
        pass

    def reconfigService(self, silence_seconds):
        self.silence_seconds = silence_seconds
        self.silent = getattr(self, "silent", set())
        self.asking = getattr(self, "asking", set())
        self.listeners = getattr(self, "listeners", [])
        self._restart_checks()
        return defer.succeed(None)

    def startService(self):
        self._restart_checks()
        return super().startService()

    def stopService(self):
        self._stop_checks()
        return super().stopService()

    def _restart_checks(self):
        self._stop_checks()
        if getattr(self, "silence_seconds", None) is None:
            return  # not configured yet: reconfigService starts them
        self.loop = task.LoopingCall(self._check_all)
        self.loop.clock = self.master.reactor
        self.loop.start(self.silence_seconds / CHECKS_PER_SILENCE, now=False)

    def _stop_checks(self):
        loop = getattr(self, "loop", None)
        if loop is not None and loop.running:
            loop.stop()

    def on_silence(self, listener):
        """Calls `listener(name)` whenever a worker turns unreachable; returns
        what ends the listening."""
        self.listeners.append(listener)
        return lambda: self.listeners.remove(listener)

    def last_word(self, name):
        """The wall-clock time of the worker's last message; None when the
        master does not know the worker."""
        worker = self._worker(name)
        return worker.lastMessageReceived if worker is not None else None

    def unreachable(self, name):
        return name in self.silent

    def _check_all(self):
        for name, conn in list(self.master.workers.connections.items()):
            if getattr(conn, "mind", None) is None:
                continue  # the master's own worker, which no network can cut off
            silence = time.time() - (self.last_word(name) or 0)
            if silence >= DROP_AFTER_SILENCES * self.silence_seconds:
                self._drop(name, conn, silence)
            elif silence >= self.silence_seconds:
                self._turned_silent(name)
            else:
                self.silent.discard(name)
            if name not in self.asking:
                self._ask(name, conn)

    def _turned_silent(self, name):
        if name in self.silent:
            return
        self.silent.add(name)
        log.msg(f"worker {name!r}: no word since {time.ctime(self.last_word(name))}")
        for listener in list(self.listeners):
            listener(name)

    def _ask(self, name, conn):
        self.asking.add(name)
        d = defer.maybeDeferred(conn.mind.callRemote, "getVersion")

        def heard(_):
            worker = self._worker(name)
            if worker is not None and worker.conn is conn:
                worker.messageReceivedFromWorker()
                self.silent.discard(name)

        d.addCallbacks(heard, lambda _failure: None)
        d.addBoth(lambda _: self.asking.discard(name))

    def _drop(self, name, conn, silence):
        log.msg(f"worker {name!r}: silent for {silence:.0f} s; dropping its connection")
        self.silent.discard(name)
        # The socket's peer does not answer: waiting for its send queue to
        # drain (a plain close) could take the kernel's TCP timeout.
        conn.mind.broker.transport.abortConnection()

    def _worker(self, name):
        registration = self.master.workers.registrations.get(name)
        return registration.worker if registration is not None else None
