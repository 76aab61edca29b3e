"""The summary's notes on the benches' identities: each value that differs
from most benches' in the lab run (a firmware, a board tool), from the
latest build of each host that recorded one."""

from twisted.internet import defer

from .bench_identity import PROPERTY as IDENTITY
from .bench_identity import drift
from .host_outcome import build_properties


@defer.inlineCallbacks
def identity_notes(master, requests):
    """`requests`: {host: [build request id]} of the lab run."""
    identities = {}
    for host, host_requests in requests.items():
        for request in reversed(host_requests):
            identity = yield _latest_identity(master, request)
            if identity:
                identities[host] = identity
                break
    found = drift(identities)
    if not found:
        return []
    return ["Identities that differ from most benches':"] + [
        f"  {host}: {key} {value} (most benches: {most})"
        for host in sorted(found) for key, value, most in found[host]]


@defer.inlineCallbacks
def _latest_identity(master, request):
    builds = yield master.data.get(("buildrequests", request, "builds"))
    for build in sorted(builds, key=lambda item: -item["number"]):
        identity = (yield build_properties(master, build)).get(IDENTITY)
        if identity:
            return identity
    return None
