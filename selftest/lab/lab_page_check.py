"""The lab page as a lab admin sees it: opened in Debian's chromium,
headless, on a scratch lab's master, after the page's scripts have drawn
it. The checks read the page's document (DOM) as the browser built it, and
what its layout measures, through the DevTools protocol on a pipe (JSON
messages ended by a NUL byte, chromium's descriptors 3 and 4)."""

import fcntl
import json
import os
import re
import select
import shutil
import signal
import tempfile
import time

from lab_selftest import skipped_for
from processes import session_members

BROWSER = "chromium"
BROWSER_SECONDS = 90
# Descriptors above those the spawn sets up, so that no move overwrites another.
SPARE_DESCRIPTOR = 10
LOOK_EVERY_SECONDS = 0.2
BROWSER_END_SECONDS = 5
WINDOW_HEIGHT_PX = 1000


def chromium_missing():
    return skipped_for(None if shutil.which(BROWSER) else
                       f"{BROWSER} not installed: apt-get install {BROWSER}")


class BrowserPage:
    """A headless chromium on the lab's page, `width` px wide; a `with`
    block ends the browser and its profile."""

    def __init__(self, lab, width=1280):
        self.lab = lab
        self.width = width
        self.profile = tempfile.mkdtemp(prefix="browser-", dir=lab.root)
        self.pid = None
        self.next_id = 0
        self.buffer = b""
        self.session = None

    def __enter__(self):
        commands, self.commands = _pipe()
        self.answers, answers = _pipe()
        actions = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]
        actions += [(os.POSIX_SPAWN_DUP2, commands, 3), (os.POSIX_SPAWN_DUP2, answers, 4)]
        try:
            self.pid = os.posix_spawn(shutil.which(BROWSER), [
                BROWSER, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                f"--user-data-dir={self.profile}", f"--window-size={self.width},{WINDOW_HEIGHT_PX}",
                "--remote-debugging-pipe", "about:blank"],
                # Its own temporary files (a singleton socket it leaves when
                # stopped) go with the profile.
                {**os.environ, "TMPDIR": self.profile}, file_actions=actions, setsid=True)
        finally:
            os.close(commands)
            os.close(answers)
        try:
            target = self._call("Target.createTarget", url="about:blank")["targetId"]
            self.session = self._call("Target.attachToTarget", targetId=target,
                                      flatten=True)["sessionId"]
            self._call("Emulation.setDeviceMetricsOverride", width=self.width,
                       height=WINDOW_HEIGHT_PX, deviceScaleFactor=1, mobile=False)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exception):
        os.close(self.commands)
        os.close(self.answers)
        if self.pid is not None:
            _end_browser(self.pid)
        shutil.rmtree(self.profile, ignore_errors=True)

    def document(self, address):
        """The document at `address` (a fragment such as "#builders/1"), once
        the page has drawn it."""
        drawn = address or "#"
        self._call("Page.navigate", url=f"http://127.0.0.1:{self.lab.web_port}/{address}")
        deadline = time.monotonic() + BROWSER_SECONDS
        while self.evaluate("document.body && document.body.dataset.drawn") != drawn:
            if time.monotonic() > deadline:
                raise AssertionError(f"the page at {drawn} was not drawn:\n"
                                     f"{self.evaluate('document.documentElement.outerHTML')}")
            time.sleep(LOOK_EVERY_SECONDS)
        return self.evaluate("document.documentElement.outerHTML")

    def evaluate(self, expression):
        answer = self._call("Runtime.evaluate", expression=expression, returnByValue=True)
        return answer["result"].get("value")

    def _call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + BROWSER_SECONDS
        while True:
            answer = self._message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise AssertionError(f"{method}: {answer['error']}")
                return answer["result"]

    def _message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.answers], [], [], left)[0]:
                raise AssertionError("chromium does not answer")
            chunk = os.read(self.answers, 65536)
            if not chunk:
                raise AssertionError("chromium ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)


def _pipe():
    """A pipe whose ends are above the descriptors the browser's spawn sets up."""
    ends = os.pipe()
    moved = tuple(fcntl.fcntl(end, fcntl.F_DUPFD_CLOEXEC, SPARE_DESCRIPTOR) for end in ends)
    for end in ends:
        os.close(end)
    return moved


def _end_browser(pid):
    """Asks the browser to end, then kills whatever is left of its session."""
    _signal(pid, signal.SIGTERM)
    deadline = time.monotonic() + BROWSER_END_SECONDS
    while os.waitpid(pid, os.WNOHANG) == (0, 0):
        if time.monotonic() > deadline:
            _signal(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            break
        time.sleep(LOOK_EVERY_SECONDS)
    deadline = time.monotonic() + BROWSER_END_SECONDS
    while session_members(pid) and time.monotonic() < deadline:
        for member in session_members(pid):
            _signal(member, signal.SIGKILL)
        time.sleep(LOOK_EVERY_SECONDS)


def _signal(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


def page_document(lab, address):
    """The document chromium builds from the lab page at `address`."""
    with BrowserPage(lab) as page:
        return page.document(address)


def text_of(document):
    """The document's text, without tags, with entities of the page's text decoded."""
    text = re.sub(r"<[^>]+>", " ", document)
    return re.sub(r"\s+", " ", text.replace("&amp;", "&").replace("&lt;", "<")
                  .replace("&gt;", ">").replace("&quot;", '"'))


def table_row(document, first_cell):
    """The text of the table row whose first cell is `first_cell`."""
    for row in re.findall(r"<tr>.*?</tr>", document, re.DOTALL):
        cells = text_of(row).split()
        if cells and cells[0] == first_cell:
            return " ".join(cells)
    raise AssertionError(f"no row of {first_cell} on the page:\n{text_of(document)}")
