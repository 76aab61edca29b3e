"""The summary's notes on the benches' identities: each value that differs
from most benches' in the lab run (a firmware, a board tool), from the
latest build of each host that recorded one."""

from twisted.internet import defer

from .bench_identity import PROPERTY as IDENTITY
from .bench_identity import drift


@defer.inlineCallbacks
def identity_notes(properties, host_builds):
    """`properties`: a host_outcome.BuildProperties; `host_builds`: {host:
    [build]} of the lab run, in the order they ran."""
    identities = {}
    for host, builds in host_builds.items():
        for build in reversed(builds):
            identity = (yield properties.of(build)).get(IDENTITY)
            if identity:
                identities[host] = identity
                break
    found = drift(identities)
    if not found:
        return []
    return ["Identities that differ from most benches':"] + [
        f"  {host}: {key} {value} (most benches: {most})"
        for host in sorted(found) for key, value, most in found[host]]
