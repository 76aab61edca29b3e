"""When each worker last connected or went away, for the lab page: Buildbot
reports a worker's state but not since when. This plugin (`lab_workers`)
follows the workers' connect and disconnect events from the master's start
and serves them as JSON:

    {"master_started": EPOCH, "workers": {"WORKERID": {"event": "connected", "at": EPOCH}}}
"""

import time

from buildbot.www.plugin import Application

from .readable_json import ReadableJson

EVENTS = ("connected", "disconnected")


class WorkerEvents(ReadableJson):
    def __init__(self):
        super().__init__("lab_workers")
        self.master_started = time.time()
        self.latest = {}
        self.consumer = None

    def follow(self, master):
        self.master = master
        if self.consumer is None:
            self.consumer = master.mq.startConsuming(self._seen, ("workers", None, None))

    def _seen(self, key, worker):
        if key[2] in EVENTS:
            self.latest[str(worker["workerid"])] = {"event": key[2], "at": time.time()}

    def content(self):
        return {"master_started": self.master_started, "workers": self.latest}


class WorkerEventsPlugin(Application):
    def __init__(self):
        super().__init__("lab_www", "Since when each worker is connected or offline", ui=False)
        self.resource = WorkerEvents()

    def setMaster(self, master):
        super().setMaster(master)
        self.resource.follow(master)


ep = WorkerEventsPlugin()
