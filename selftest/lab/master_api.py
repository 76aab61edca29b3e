"""The lab master's REST API (Buildbot's /api/v2), as the self-test uses it:
the login, reads, the force and stop controls, and waiting for builds."""

import base64
import http.cookiejar
import json
import time
import urllib.error
import urllib.request

POLL_SECONDS = 0.2
SUCCESS, WARNINGS, FAILURE, CANCELLED = 0, 1, 2, 6


class MasterApi:
    """A client of the master; it keeps the session cookie of its login."""

    def __init__(self, port):
        self.root = f"http://127.0.0.1:{port}/"
        self.base = self.root + "api/v2/"
        self.opener = urllib.request.build_opener(
            urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))

    def login(self, user, password):
        """Logs in as Buildbot's authentication does: HTTP basic credentials
        at /auth/login, which answers with the session cookie."""
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        request = urllib.request.Request(self.root + "auth/login",
                                         headers={"Authorization": f"Basic {token}"})
        with self.opener.open(request, timeout=30) as response:
            response.read()

    def get(self, path):
        with self.opener.open(self.base + path, timeout=30) as response:
            return json.load(response)

    def plugin(self, name):
        """The JSON that one of the lab page's plugins serves (lab_health, ...)."""
        with self.opener.open(self.root + name, timeout=30) as response:
            return json.load(response)

    def raw(self, path):
        with self.opener.open(self.base + path, timeout=30) as response:
            return response.read().decode("utf-8")

    def one(self, path, kind):
        items = self.get(path)[kind]
        assert len(items) == 1, f"{path}: expected one {kind[:-1]}, got {items}"
        return items[0]

    def try_control(self, path, method, **params):
        """(HTTP status, the decoded answer) of a JSON-RPC call."""
        body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params})
        request = urllib.request.Request(self.base + path, data=body.encode(),
                                         headers={"Content-Type": "application/json"})
        try:
            with self.opener.open(request, timeout=30) as response:
                return response.status, json.load(response)
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode()

    def control(self, path, method, **params):
        status, answer = self.try_control(path, method, **params)
        if status != 200:
            raise AssertionError(f"{method} {path}: HTTP {status}: {answer}")
        return answer["result"]

    def force(self, scheduler, builder, revision=""):
        """Starts a build of the named builder; returns the buildset's id."""
        bsid, _ = self.control(f"forceschedulers/{scheduler}", "force",
                               builderNames=[builder], revision=revision,
                               reason="lab self-test")
        return bsid

    def set_health(self, host, state, reason):
        """Asks the builder `health` to record a person's word on a bench:
        (HTTP status, answer) of the force request."""
        return self.try_control("forceschedulers/health", "force", builderNames=["health"],
                                host=host, state=state, reason=reason)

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
        """The build's verdict set ("googletest") and every recorded result
        of the build by test name."""
        sets = self.get(f"builds/{buildid}/test_result_sets")["test_result_sets"]
        verdict_sets = [item for item in sets if item["description"] == "googletest"]
        assert len(verdict_sets) == 1, f"build {buildid}: test result sets {sets}"
        results = {name: row["value"] for name, row in self.test_result_rows(buildid).items()}
        return verdict_sets[0], results

    def test_result_rows(self, buildid):
        """Every test result of the build, by test name, as Buildbot keeps it."""
        rows = {}
        for item in self.get(f"builds/{buildid}/test_result_sets")["test_result_sets"]:
            answer = self.get(f"test_result_sets/{item['test_result_setid']}/results")
            rows.update((result["test_name"], result) for result in answer["test_results"])
        return rows


def wait_until(condition, deadline, what):
    while not condition():
        _wait(deadline, what)


def _wait(deadline, what):
    if time.monotonic() > deadline:
        raise AssertionError(f"timed out waiting for {what}")
    time.sleep(POLL_SECONDS)
