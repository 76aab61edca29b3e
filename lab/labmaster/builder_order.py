"""The order in which Buildbot's request distributor looks at builders with
pending requests. Its default sorts them by their oldest request, one
database query per pending builder each time any builder's requests
change; a lab run that asks all its hosts at once then costs the master a
query per host for each host build that starts or ends, which grows with
the square of the hosts and delays the later starts. Each host has a
builder and a worker of its own, so no host's build waits for another's
and the order buys nothing: the builders are taken as they come."""


def as_they_come(_master, builders):
    """Buildbot's `prioritizeBuilders`."""
    return builders
