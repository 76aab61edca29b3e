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


def stopped_sleep_line(leaver, after_signal=False):
    """The log line for a `sleep 600` that the tool `leaver` left in the run's
    session. After a signal, the signal's stop may have ended the sleep
    before it is named (a zombie has no command line, and the log shows its
    name in brackets), and the tool it is named under is not checked: a
    player's child that the player's end hands to the program is named under
    ./grab (a fault of the program, see README.md)."""
    under = r"\w+" if after_signal else re.escape(leaver)
    command = r"(sleep 600|\[sleep\])" if after_signal else "sleep 600"
    return re.compile(rf"^Stopped process \d+ left behind by '\./{under}': {command}$",
                      re.MULTILINE)


STOPPED_PROCESS_LINE = re.compile(r"^Stopped process \d+ left behind by .*$", re.MULTILINE)

# The real player behind a wrapper that detached it, when the wrapper's end
# left it to the stop (after a signal, possibly named by its name alone, and
# under another tool).
STOPPED_REAL_PLAYER_LINE = re.compile(
    r"^Stopped process \d+ left behind by '\./\w+': (\./tvgplay\.real .*|\[tvgplay\.real\])$",
    re.MULTILINE)

# The set-up lines of every log; what the set-up found on the pair stands
# between them.
SET_UP_START = "Current Directory: "
SET_UP_END = "Temporary Directory: "


def set_up_notes_of(test, first_test_notes):
    """The lines the test's set-up writes between its set-up lines: only the
    first test's set-up looks at what is on the pair."""
    return list(first_test_notes) if test == TESTS[0] else []


def tool_left_alone(pid, command):
    return (f"Process {pid} ({command}) is using the pair and was not started by a run of "
            "this program; it was left alone.")


def record_not_trusted(record, why):
    return f"The record {record} is not trusted: {why}: nothing it names was stopped or removed."


def directory_not_removed(path, record, why):
    return f"Did not remove the temporary directory {path}, named by the record {record}: {why}."


def process_left_alone(pid, command, record, why):
    return f"Left alone process {pid} ({command}), named by the record {record}: {why}."


# gtest prints this before the first test, once the handlers are in place.
TESTS_STARTED = "[==========] Running "
