"""The program's texts that the checks look for: report messages, run log
lines and console lines."""

import re
import signal

SUITE = "TVGR7IntegrationTests"
TESTS = ["grab_tvgtest256", "grab_stdmono14"]  # in the order they run

SECONDS = r"\d+\.\d{3}"

# The last line of a passing test's log.
PASSING_TAIL = rf"\nCommand '\./tvgplay' finished after {SECONDS} seconds\."

PLAYER_STOPPED = "'./tvgplay' was stopped by the program."


def signal_description(number):
    return f"signal {number} ({signal.Signals(number).name})"


def exited(status):
    return f"ended with exit status {status}"


def killed(number):
    return f"was killed by {signal_description(number)}"


def player_ended_before(how):
    return f"'./tvgplay' ended before it was stopped: it {how}."


def interruption(number):
    """The sentence every interrupted test's failure and log carry."""
    return f"The run was interrupted by {signal_description(number)}"


def interrupted_log_tail(number):
    return f"\n{interruption(number)}.\n"


def skip_in_console(number, test):
    """What the console shows for a test skipped after the signal."""
    return (f"Not run: {interruption(number)} before this test started.\n"
            f"[  SKIPPED ] {SUITE}.{test} ")


def stopped_sleep_line(leaver, named_under=None):
    """The log line for a `sleep 600` that the tool `leaver` left in the run's
    session, named under the tool `named_under` (a regex; default: leaver).
    Without a command line to read the log shows the process's name in
    brackets: while it is in the middle of its exec (the tool's name, or
    already "sleep") and once it has ended (a zombie)."""
    under = named_under or re.escape(leaver)
    return re.compile(rf"^Stopped process \d+ left behind by '\./{under}': "
                      rf"(sleep 600|\[sleep\]|\[{re.escape(leaver)}\])$", re.MULTILINE)


STOPPED_PROCESS_LINE = re.compile(r"^Stopped process \d+ left behind by .*$", re.MULTILINE)

# gtest prints this before the first test, once the handlers are in place.
TESTS_STARTED = "[==========] Running "
