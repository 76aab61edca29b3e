"""The web server, when there is a web root to serve: Buildbot's web server
needs a `buildbot.www` plugin named `base` (the dashboard, or the lab's
stand-in in lab/www/ on PYTHONPATH). Without one the master still runs the
lab, serves no web port, and says so in its log."""

import warnings
from importlib import metadata

from buildbot.warnings import ConfigWarning

WEB_ROOT_PLUGIN = "base"


def web_server(port, access):
    if not _web_root_installed():
        warnings.warn(f"no web root (no '{WEB_ROOT_PLUGIN}' buildbot.www plugin): the web "
                      "port, its page and the REST API are not served; start the master with "
                      "lab/www/ on PYTHONPATH (see the README, \"Running a lab\")",
                      category=ConfigWarning)
        return {"port": None}
    return {"port": port, "plugins": {}, **access}


def _web_root_installed():
    return any(entry.name == WEB_ROOT_PLUGIN
               for entry in metadata.entry_points(group="buildbot.www"))
