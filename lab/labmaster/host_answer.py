"""A lab run's answer for one host, from the builds of its request: none
while it is still worth waiting, else its verdict. A build that the
worker's loss cut short (Buildbot's `retry`) makes the host `lost`, whether
or not Buildbot's rerun of the request came; a host with no build by the
end of the wait is `offline` when its worker is not connected and `timeout`
when it is (the build never started), as is a host whose build still runs.
A host whose worker has gone silent (worker_contact.py) is `unreachable`
as soon as the master notices, whatever its build was doing: no word from
it is no evidence that its program ran."""

import dataclasses
import time

from buildbot.process import results


@dataclasses.dataclass(frozen=True)
class Answer:
    verdict: str           # success, failure, cancelled, lost, offline, timeout, exception, ...
    build: object = None   # the build dict the verdict is about, or None
    detail: str = ""


def host_answer(builds, worker_connected, out_of_time, wait_text, silent_since=None):
    """`builds`: the request's builds (Buildbot's build dicts) in order;
    `wait_text`: how long the lab waits, for the answer's words;
    `silent_since`: the time of the worker's last word when it has gone silent."""
    finished = [build for build in builds if build["complete"]]
    running = [build for build in builds if not build["complete"]]
    lost = [build for build in finished if build["results"] == results.RETRY]
    ended = [build for build in finished if build["results"] != results.RETRY]
    if lost:
        return _lost(lost[0], ended, running, out_of_time, wait_text)
    if ended:
        verdict = results.statusToString(ended[0]["results"])
        # Buildbot's own trouble: its words say what it was.
        detail = ended[0]["state_string"] if verdict == "exception" else ""
        return Answer(verdict, ended[0], detail)
    if silent_since is not None:
        return _unreachable(running, silent_since)
    if not out_of_time:
        return None
    if running:
        return Answer("timeout", running[0],
                      f"build #{running[0]['number']} still ran after {wait_text}; stopped")
    if worker_connected:
        return Answer("timeout", None, f"no build started within {wait_text}")
    return Answer("offline", None, f"the worker was not connected within {wait_text}")


def _lost(build, ended, running, out_of_time, wait_text):
    went_away = f"the worker went away during build #{build['number']}"
    if ended:
        rerun = ended[0]
        return Answer("lost", build, f"{went_away}; retried as build #{rerun['number']}: "
                                     f"{results.statusToString(rerun['results'])}")
    if not out_of_time:
        return None
    if running:
        return Answer("lost", build, f"{went_away}; retried as build #{running[0]['number']}, "
                                     f"which still ran after {wait_text}; stopped")
    return Answer("lost", build, f"{went_away}; not retried within {wait_text}")


def _unreachable(running, silent_since):
    since = time.strftime("%Y-%m-%d %H:%M:%S %Z", time.localtime(silent_since))
    if running:
        return Answer("unreachable", running[0], f"no word from the host since {since}; "
                                                 f"build #{running[0]['number']} stopped")
    return Answer("unreachable", None, f"no word from the host since {since}")
