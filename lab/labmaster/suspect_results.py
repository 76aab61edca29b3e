"""A bench that turns bad casts doubt on what it answered since its last
passing health check: each of its builds since then gets the property
`suspect` (why), which the page shows beside the build's verdict."""

from twisted.internet import defer

PROPERTY = "suspect"
# How far back a bench's builds are looked at.
LOOKED_AT_BUILDS = 500


@defer.inlineCallbacks
def flag_suspect_results(master, builder, last_good_build, why):
    """`last_good_build`: the number of the bench's last passing health
    check, or None for one never checked (every build it kept)."""
    builds = yield master.data.get(("builders", builder, "builds"))
    for build in sorted(builds, key=lambda item: -item["number"])[:LOOKED_AT_BUILDS]:
        if last_good_build is None or build["number"] > last_good_build:
            yield master.data.updates.setBuildProperty(build["buildid"], PROPERTY, why,
                                                       "bench health")
