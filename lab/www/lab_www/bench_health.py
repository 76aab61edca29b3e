"""Each bench's health for the lab page: this plugin (`lab_health`) serves the
file in which the master keeps it (labmaster/bench_health.py; its path is the
plugin's setting `file`) as it is:

    {"hosts": {"HOST": {"changes": [{"state": ..., "at": EPOCH, "reason": ..., "by": ...}],
                        "last_good_check": EPOCH, "identity": {...}, "identity_build": N}}}

A master that recorded nothing yet serves {"hosts": {}}."""

import json

from buildbot.www.plugin import Application

from .readable_json import ReadableJson


class BenchHealth(ReadableJson):
    def __init__(self):
        super().__init__("lab_health")
        self.path = None

    def content(self):
        try:
            with open(self.path, encoding="utf-8") as file:
                return json.load(file)
        except FileNotFoundError:
            return {"hosts": {}}


class BenchHealthPlugin(Application):
    def __init__(self):
        super().__init__("lab_www", "Each bench's health", ui=False)
        self.resource = BenchHealth()

    def setMaster(self, master):
        super().setMaster(master)
        self.resource.master = master

    def setConfiguration(self, config):
        super().setConfiguration(config)
        self.resource.path = config["file"]


ep = BenchHealthPlugin()
