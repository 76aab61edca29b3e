"""The web plugins of the lab page that are installed (lab/www on the
master's PYTHONPATH): Buildbot refuses to start with a configured plugin
that it cannot find, so only those are configured."""

from importlib import metadata

# Since when each worker is connected or offline (lab/www/lab_www/worker_events.py).
WORKER_EVENTS = "lab_workers"


def page_plugins():
    installed = {entry.name for entry in metadata.entry_points(group="buildbot.www")}
    return {WORKER_EVENTS: {}} if WORKER_EVENTS in installed else {}
