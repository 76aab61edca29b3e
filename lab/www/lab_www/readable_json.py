"""A JSON resource of the lab page's plugins that answers only those who may
read the REST API: with `read_without_login = false`, a login of a web user,
as Buildbot's own authorization decides for the API."""

import json

from buildbot.www.authz.authz import Forbidden
from twisted.web import resource, server


class ReadableJson(resource.Resource):
    isLeaf = True

    def __init__(self, endpoint):
        """`endpoint`: the name the authorization rules see, as a path."""
        super().__init__()
        self.endpoint = (endpoint,)
        self.master = None

    def content(self):
        raise NotImplementedError

    def render_GET(self, request):
        allowed = self.master.www.assertUserAllowed(request, self.endpoint, "get", {})
        allowed.addCallbacks(lambda _: self._send(request), lambda failure: self._refuse(
            request, failure))
        return server.NOT_DONE_YET

    def _send(self, request):
        request.setHeader(b"content-type", b"application/json")
        request.setHeader(b"cache-control", b"no-cache")
        request.write(json.dumps(self.content()).encode())
        request.finish()

    def _refuse(self, request, failure):
        failure.trap(Forbidden)
        request.setResponseCode(403)
        request.write(b"forbidden\n")
        request.finish()
