"""When a lab run stops waiting for each host: the wait limit counted from
when the host's build started, or from the lab's request while the master
has not started one, so a host whose build starts late (the master busy
starting the others, a slow link) still gets the whole limit."""


class HostDeadlines:
    def __init__(self, reactor, wait_seconds, workers):
        self.reactor = reactor
        self.wait_seconds = wait_seconds
        asked = reactor.seconds()
        self.deadline = {worker: asked + wait_seconds for worker in workers}
        self.started = set()

    def build_started(self, worker):
        """The first build of the host's request started now; a rerun after a
        lost build does not start the wait again."""
        if worker not in self.started:
            self.started.add(worker)
            self.deadline[worker] = self.reactor.seconds() + self.wait_seconds

    def out_of_time(self, worker):
        return self.reactor.seconds() >= self.deadline[worker]

    def seconds_to_next(self, workers):
        """Seconds until the first of `workers` runs out of time (0 when one has)."""
        return max(0, min(self.deadline[worker] for worker in workers) - self.reactor.seconds())
