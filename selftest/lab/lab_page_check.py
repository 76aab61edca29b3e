"""The lab page as a lab admin sees it: opened in Debian's chromium,
headless, on a scratch lab's master, after the page's scripts have drawn
it. The checks read the page's document (DOM) as the browser built it."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from processes import end_session

BROWSER = "chromium"
# Virtual time the page gets to fetch from the master and draw itself.
DRAW_BUDGET_MS = 20000
BROWSER_SECONDS = 90


def chromium_missing():
    if shutil.which(BROWSER):
        return False
    message = f"{BROWSER} not installed: apt-get install {BROWSER}"
    if os.environ.get("CI"):
        sys.exit(f"FAIL: {message} (.ci/run installs it)")
    print(f"SKIP: {message}")
    return True


def page_document(lab, address):
    """The document chromium builds from the lab page at `address` (a
    fragment such as "#builders/1"), once the page has drawn it."""
    profile = tempfile.mkdtemp(prefix="browser-", dir=lab.root)
    command = [BROWSER, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               f"--user-data-dir={profile}", f"--virtual-time-budget={DRAW_BUDGET_MS}",
               "--dump-dom", f"http://127.0.0.1:{lab.web_port}/{address}"]
    browser = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        document, _ = browser.communicate(timeout=BROWSER_SECONDS)
    except subprocess.TimeoutExpired:
        document = ""
    finally:
        end_session(browser, 5)
        shutil.rmtree(profile, ignore_errors=True)
    if f'data-drawn="{address or "#"}"' not in document:
        raise AssertionError(f"the page at {address or '#'} was not drawn:\n{document[-3000:]}")
    return document


def text_of(document):
    """The document's text, without tags, with entities of the page's text decoded."""
    text = re.sub(r"<[^>]+>", " ", document)
    return re.sub(r"\s+", " ", text.replace("&amp;", "&").replace("&lt;", "<")
                  .replace("&gt;", ">").replace("&quot;", '"'))
