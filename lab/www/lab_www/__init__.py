"""Buildbot's web server needs a web root plugin named `base`, which comes
with the dashboard (the buildbot-www package). Debian does not package the
dashboard, so this plugin stands in for it: the REST API under /api/v2 and a
page of the latest lab results. Use it only where buildbot-www is missing;
two `base` plugins stop the master."""

from buildbot.www.plugin import Application

ep = Application(__name__, "Lab results page (stand-in for the dashboard)")
