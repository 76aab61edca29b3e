"""The faults a stress run draws from (SIMBOARD_FAULT values) and how each
test must end under each of them."""

import re
from dataclasses import dataclass, replace

from program_texts import (PLAYER_STOPPED, SECONDS, exited, killed,
                           player_ended_before)

TOOLS = ["fwinfo", "mkframes", "tvgconf", "grabconf", "tvgplay", "grab"]

# The commands each test announces in its run log when it passes; the
# player's announcement comes after the capture has ended.
FLOWS = {
    "grab_tvgtest256": ["fwinfo", "fwinfo", "mkframes", "tvgconf", "grabconf",
                        "grab", "tvgplay"],
    "grab_stdmono14": ["mkframes", "tvgconf", "grabconf", "grab", "tvgplay"],
}


@dataclass(frozen=True)
class Outcome:
    """How one test ends: it passes, or fails at the first run of `tool`."""
    tool: str = ""
    tail: str = ""  # regex of what the log ends with, before its last newline
    message: str = ""  # what the first failure of the test must contain

    @property
    def passes(self):
        return not self.tool


PASSES = Outcome()


def keyword_at(tool, keyword, line):
    return Outcome(tool, re.escape(line) if isinstance(line, str) else line.pattern,
                   f"found failure case '{keyword}' in './{tool}' output.")


def status_at(tool, code, how):
    return Outcome(tool,
                   rf"\nCommand '\./{tool}' FAILED after {SECONDS} seconds, exit {code}\.",
                   f"Error running ./{tool} (errno code: {code}).\n./{tool} {how}.")


def exit_at(tool, status):
    return status_at(tool, status, exited(status))


def signal_at(tool, number):
    return status_at(tool, 128 + number, killed(number))


def capture_failed(outcome, player_end=PLAYER_STOPPED):
    """A failed capture: the player's block follows, ending with how it ended."""
    return replace(outcome, tail=outcome.tail + r"\n(?:.*\n)*" + re.escape(player_end))


def player_failed(how):
    """The capture passed, but the player had ended badly before its stop."""
    return Outcome("tvgplay",
                   re.escape(player_ended_before(how)) +
                   rf"\n\nCommand '\./tvgplay' finished after {SECONDS} seconds\.",
                   player_ended_before(how))


def expected_programs(test, outcome):
    flow = FLOWS[test]
    if outcome.passes:
        return flow
    announced = flow[:flow.index(outcome.tool) + 1]
    return announced + ["tvgplay"] if outcome.tool == "grab" else announced


@dataclass(frozen=True)
class Fault:
    value: str  # SIMBOARD_FAULT
    tvgtest256: Outcome  # grab_tvgtest256
    stdmono14: Outcome  # grab_stdmono14
    leaves: str = ""  # the tool that leaves a `sleep 600` in the run's session
    daemon: bool = False  # a tool starts a `sleep 600` daemon
    detached_player: bool = False  # ./tvgplay runs the real player in a session of its own

    def __str__(self):
        return (self.value or "none") + (" (detached player)" if self.detached_player else "")

    @property
    def daemons_outlive_the_run(self):
        """A tool's daemons do; the player's, of its family, end at its stop."""
        return self.daemon and not self.leaves

    def outcomes(self):
        return {"grab_tvgtest256": self.tvgtest256, "grab_stdmono14": self.stdmono14}


def both(value, outcome):
    return Fault(value, outcome, outcome)


def left_behind(tool, action):
    """The sleep is stopped and named in the log; the verdict is the tool's."""
    return Fault(f"{tool}:{action}=600", PASSES, PASSES, leaves=tool)


def detached(fault):
    """The same behind a wrapper that detaches the real player: the stop must
    still reach it."""
    return replace(fault, detached_player=True)


def daemon_of(tool):
    """The program leaves a tool's daemon alone; the stress run removes it.
    The player's daemon is of the player's family, which the player's stop
    ends and names."""
    leaves = tool if tool == "tvgplay" else ""
    return Fault(f"{tool}:daemon=600", PASSES, PASSES, leaves=leaves, daemon=True)


NO_LIST = Outcome("mkframes",
                  rf"\nCommand '\./mkframes' finished after {SECONDS} seconds, exit 0\.",
                  "imagelist.txt does not exist!")
NO_FRAMES = keyword_at("grab", "error", "error: timeout waiting for frame")
MALFORMED = re.compile(r"error: malformed SIMBOARD_FAULT[^\n]*")

FAULTS = [
    both("", PASSES),
    both("tvgplay:ignore-term", PASSES),
    both("tvgplay:early-exit", PASSES),
    # The stream's output is logged but never screened, and read all along.
    both("tvgplay:stdout=Error: frame late", PASSES),
    both("tvgplay:stderr=warning on stderr", PASSES),
    both("tvgplay:spew=2000", PASSES),
    both("tvgplay:spew=200000", PASSES),
    both("tvgplay:spew=1048576;tvgplay:spew-err=1048576", PASSES),
    both("tvgplay:hang", capture_failed(NO_FRAMES)),
    both("tvgplay:signal=9",
         capture_failed(NO_FRAMES, player_ended_before(killed(9)))),
    both("tvgplay:exit=1",
         capture_failed(NO_FRAMES, player_ended_before(exited(1)))),
    both("tvgplay:early-exit=3", player_failed(exited(3))),
    both("tvgplay:early-signal=11", player_failed(killed(11))),
    both("grab:exit=3", capture_failed(exit_at("grab", 3))),
    both("grab:signal=11", capture_failed(signal_at("grab", 11))),
    both("grab:signal=9", capture_failed(signal_at("grab", 9))),
    both("grab:exit=3;tvgplay:ignore-term", capture_failed(exit_at("grab", 3))),
    both("grab:stderr=Unable to lock buffers",
         capture_failed(keyword_at("grab", "unable", "Unable to lock buffers"))),
    both("grab:ignore-term", PASSES),
    both("grab:spew=100000", PASSES),
    both("tvgconf:stdout=Warning: rate rounded",
         keyword_at("tvgconf", "warn", "Warning: rate rounded")),
    both("tvgconf:signal=6", signal_at("tvgconf", 6)),
    both("grabconf:exit=2", exit_at("grabconf", 2)),
    both("grabconf:stderr=invalid depth",
         keyword_at("grabconf", "invalid", "invalid depth")),
    both("mkframes:no-list", NO_LIST),
    both("mkframes:spew-err=300000", PASSES),
    both("mkframes:stdout=no such image",
         keyword_at("mkframes", "no such", "no such image")),
    Fault("fwinfo:exit=1", exit_at("fwinfo", 1), PASSES),
    Fault("fwinfo:stdout=board not found",
          keyword_at("fwinfo", "not found", "board not found"), PASSES),
    # A malformed list makes every tool refuse to run.
    Fault("bogus:thing", keyword_at("fwinfo", "error", MALFORMED),
          keyword_at("mkframes", "error", MALFORMED)),
    # A tool's run lasts as long as a helper holds its output (to the 180 s
    # deadline here), so only the player leaves one that holds it.
] + [left_behind("tvgplay", "leave-child")] + [
    left_behind(tool, "leave-quiet-child") for tool in TOOLS
] + [daemon_of(tool) for tool in ("fwinfo", "grab", "tvgplay")] + [
    detached(both(value, PASSES)) for value in ("", "tvgplay:ignore-term")
]


# About how long the parts of an undisturbed run take, in seconds.
CAPTURE_SECONDS = 2.4  # 201 frames at 85 Hz
FRAME_TIMEOUT_SECONDS = 2.0  # grab's wait for a frame that never comes
GRACE_SECONDS = 3.0  # a player that ignores SIGTERM is killed after it
QUICK_SECONDS = 0.03  # a test that fails before it captures


def test_seconds(outcome, player_ignores_term):
    if outcome.passes or outcome.tool == "tvgplay":
        seconds = CAPTURE_SECONDS
    elif outcome.message == NO_FRAMES.message:
        seconds = FRAME_TIMEOUT_SECONDS
    else:
        seconds = QUICK_SECONDS
    stops_player = outcome.passes or outcome.tool in ("grab", "tvgplay")
    return seconds + (GRACE_SECONDS if player_ignores_term and stops_player else 0.0)


def likely_seconds(fault):
    """About how long a run with this fault takes when nothing stops it."""
    player_ignores_term = "tvgplay:ignore-term" in fault.value
    return sum(test_seconds(o, player_ignores_term) for o in fault.outcomes().values())
