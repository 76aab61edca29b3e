"""Running a socketserver on a thread of the self-test, and a thread-safe
list of what it received."""

import contextlib
import threading


class Inbox:
    def __init__(self):
        self._items = []
        self._lock = threading.Lock()

    def keep(self, item):
        with self._lock:
            self._items.append(item)

    def items(self):
        with self._lock:
            return list(self._items)


@contextlib.contextmanager
def serving(server):
    """Serves `server` until the block ends, then closes it."""
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server
    finally:
        server.shutdown()
        server.server_close()
        thread.join()
