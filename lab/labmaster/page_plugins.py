"""The web plugins of the lab page that are installed (lab/www on the
master's PYTHONPATH): Buildbot refuses to start with a configured plugin
that it cannot find, so only those are configured."""

import os
from importlib import metadata

from .bench_health import HEALTH_FILE

# Since when each worker is connected or offline (lab/www/lab_www/worker_events.py).
WORKER_EVENTS = "lab_workers"
# Each bench's health (lab/www/lab_www/bench_health.py).
BENCH_HEALTH = "lab_health"


def page_plugins(basedir):
    installed = {entry.name for entry in metadata.entry_points(group="buildbot.www")}
    plugins = {WORKER_EVENTS: {}, BENCH_HEALTH: {"file": os.path.join(basedir, HEALTH_FILE)}}
    return {name: config for name, config in plugins.items() if name in installed}
