"""Cancellations from outside: which signals a run gets and when, and
sending them to the program while it runs.

Signals go through a pidfd, so a signal can never reach another process
that took the pid of a program already reaped."""

import select
import signal
import time
from dataclasses import dataclass, field

from launcher_states import hang_up, ignores_hang_ups

SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]

SHARE_CANCELLED = 1 / 3
SHARE_SIGNALLED_TWICE = 1 / 4  # of the cancelled runs
# The first signal comes within the run's likely length, or in the tenth
# after it, where the program may be writing its report or ending.
DELAY_PAST_LIKELY_LENGTH = 1.1
# The second signal comes 0.1 ms to 0.1 s after the first, evenly on a log
# scale: the clean-up after a signal takes milliseconds, or 3 s for a tool
# that ignores SIGTERM.
SECOND_DELAY_EXPONENTS = (-4.0, -1.0)


@dataclass(frozen=True)
class Cancellation:
    first: int
    delay: float  # seconds after the start
    second: int = 0  # 0: no second signal
    second_delay: float = 0.0  # seconds after the first signal

    def __str__(self):
        text = f"{signal.Signals(self.first).name} at {self.delay:.3f} s"
        if self.second:
            text += (f", then {signal.Signals(self.second).name} "
                     f"{self.second_delay * 1000:.1f} ms later")
        return text


def draw_cancellation(rng, likely_seconds, ignored=()):
    """A cancellation for a third of the runs, None for the others; never by
    a signal that the run starts with ignored."""
    if rng.random() >= SHARE_CANCELLED:
        return None
    signals = [number for number in SIGNALS if number not in ignored]
    first = rng.choice(signals)
    delay = rng.uniform(0.0, likely_seconds * DELAY_PAST_LIKELY_LENGTH)
    if rng.random() >= SHARE_SIGNALLED_TWICE:
        return Cancellation(first, delay)
    return Cancellation(first, delay, rng.choice(signals),
                        10 ** rng.uniform(*SECOND_DELAY_EXPONENTS))


@dataclass
class Sent:
    number: int
    at: float  # time.monotonic()
    wall_ns: int  # time.time_ns(), to compare with file times


@dataclass
class Timeline:
    """What happened to one run: the signals it got and when it ended."""
    sent: list = field(default_factory=list)
    ended_at: float = None  # time.monotonic(); None: still running at the deadline
    hang_ups: int = 0  # SIGHUPs sent to the process group while the program ran

    def seconds_to_end(self):
        """From the first signal to the end of the program."""
        return self.ended_at - self.sent[0].at


def ended_within(pidfd, seconds):
    """Waits until the process ends, for at most `seconds`; True if it ended."""
    poller = select.poll()
    poller.register(pidfd, select.POLLIN)
    return bool(poller.poll(max(0, int(seconds * 1000))))


def send(pidfd, number, timeline):
    timeline.sent.append(Sent(number, time.monotonic(), time.time_ns()))
    signal.pidfd_send_signal(pidfd, number)


# How often a hang-up that fell due looks whether nohup ignores SIGHUP yet.
IGNORED_YET_SECONDS = 0.001


class HangUps:
    """The group's hang-ups of a run, each sent at its moment while the
    program runs, but never before nohup ignores SIGHUP: one sent before
    that would end nohup, not test the program."""

    def __init__(self, pidfd, started_at, moments, group, timeline):
        self.pidfd = pidfd
        self.due = [started_at + at for at in moments]
        self.group = group  # the pid of nohup, then of the program
        self.timeline = timeline

    def ended_before_ignored(self):
        while not ignores_hang_ups(self.group):
            if ended_within(self.pidfd, IGNORED_YET_SECONDS):
                return True
        return False

    def ended_within(self, seconds):
        """As ended_within, sending the hang-ups that fall due meanwhile."""
        until = time.monotonic() + seconds
        while self.due and self.due[0] < until:
            if ended_within(self.pidfd, self.due.pop(0) - time.monotonic()):
                return True
            if self.ended_before_ignored():
                return True
            hang_up(self.group)
            self.timeline.hang_ups += 1
        return ended_within(self.pidfd, until - time.monotonic())


def follow(pidfd, started_at, cancellation, deadline, launcher_state, group):
    """Sends the cancellation's signals and the group's hang-ups at their
    times, unless the program has ended by then, and waits for its end until
    `deadline` (monotonic)."""
    timeline = Timeline()
    waits = HangUps(pidfd, started_at, launcher_state.hang_ups, group, timeline)
    if cancellation is not None:
        until_first = started_at + cancellation.delay - time.monotonic()
        if not waits.ended_within(until_first):
            send(pidfd, cancellation.first, timeline)
            if cancellation.second and not waits.ended_within(cancellation.second_delay):
                send(pidfd, cancellation.second, timeline)
    if waits.ended_within(deadline - time.monotonic()):
        timeline.ended_at = time.monotonic()
    return timeline
