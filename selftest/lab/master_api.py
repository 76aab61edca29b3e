"""The lab master's REST API (Buildbot's /api/v2), as the self-test uses it:
reads, the force and stop controls, and waiting for builds."""

import json
import time
import urllib.error
import urllib.request

POLL_SECONDS = 0.2
SUCCESS, FAILURE, CANCELLED = 0, 2, 6


class MasterApi:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}/api/v2/"

    def get(self, path):
        with urllib.request.urlopen(self.base + path, timeout=30) as response:
            return json.load(response)

    def raw(self, path):
        with urllib.request.urlopen(self.base + path, timeout=30) as response:
            return response.read().decode("utf-8")

    def one(self, path, kind):
        items = self.get(path)[kind]
        assert len(items) == 1, f"{path}: expected one {kind[:-1]}, got {items}"
        return items[0]

    def control(self, path, method, **params):
        body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params})
        request = urllib.request.Request(self.base + path, data=body.encode(),
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=30) as response:
                return json.load(response)["result"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"{method} {path}: {error}: {error.read().decode()}") from error

    def force(self, scheduler, builder, revision=""):
        """Starts a build of the named builder; returns the buildset's id."""
        bsid, _ = self.control(f"forceschedulers/{scheduler}", "force",
                               builderNames=[builder], revision=revision,
                               reason="lab self-test")
        return bsid

    def stop(self, buildid):
        self.control(f"builds/{buildid}", "stop", reason="lab self-test stops the capture")

    def builds_of(self, bsid):
        builds = []
        for request in self.get(f"buildrequests?buildsetid={bsid}")["buildrequests"]:
            builds += self.get(f"builds?buildrequestid={request['buildrequestid']}")["builds"]
        return builds

    def wait_for_buildset(self, bsid, deadline):
        while not self.one(f"buildsets/{bsid}", "buildsets")["complete"]:
            _wait(deadline, f"buildset {bsid} to complete")
        return self.builds_of(bsid)

    def triggered_builds(self, buildid):
        """The builds that a lab build triggered, by builder name."""
        names = {item["builderid"]: item["name"] for item in self.get("builders")["builders"]}
        builds = {}
        for buildset in self.get(f"buildsets?parent_buildid={buildid}")["buildsets"]:
            for build in self.builds_of(buildset["bsid"]):
                builds[names[build["builderid"]]] = build
        return builds

    def steps(self, buildid):
        return {step["name"]: step for step in self.get(f"builds/{buildid}/steps")["steps"]}

    def step_logs(self, stepid):
        """Each log of a step, by name, with its text."""
        return {item["name"]: self.raw(f"logs/{item['logid']}/raw")
                for item in self.get(f"steps/{stepid}/logs")["logs"]}

    def test_results(self, buildid):
        """The one test result set of a build and its results by test name."""
        result_set = self.one(f"builds/{buildid}/test_result_sets", "test_result_sets")
        results = self.get(f"test_result_sets/{result_set['test_result_setid']}/results")
        return result_set, {item["test_name"]: item["value"] for item in results["test_results"]}


def wait_until(condition, deadline, what):
    while not condition():
        _wait(deadline, what)


def _wait(deadline, what):
    if time.monotonic() > deadline:
        raise AssertionError(f"timed out waiting for {what}")
    time.sleep(POLL_SECONDS)
