"""An HTTP listener on 127.0.0.1 that keeps the JSON body of every POST it
receives, as a lab's push URL would."""

import http.server
import json

from background_server import Inbox


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.server.inbox.keep((self.path, json.loads(body)))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, format, *args):
        pass


class PushListener(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.url = f"http://127.0.0.1:{self.server_address[1]}/lab-runs"
        self.inbox = Inbox()  # of (path, body)



def push_table(url):
    """The lab description's table that pushes every lab run to `url`."""
    return f"\n[push]\nurl = \"{url}\"\nevery_run = true\n"
