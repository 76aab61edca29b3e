"""Checks of one finished run: which rules apply depends on whether a
signal reached the program, and how the program ended."""

import os
import signal
from dataclasses import dataclass, field

from leftovers import check_leftovers
from log_checks import check_cut_logs, check_interrupted_logs, check_logs, read_logs
from program_texts import TESTS_STARTED
from report_checks import (check_interrupted_verdicts, check_verdicts, expected_status,
                           read_report)
from scratch_run import LOGS, REPORT

# The program ends at most this long after the first signal; a loaded
# machine gets the margin on top.
MOST_SECONDS_TO_END = 3.5
MARGIN_SECONDS = 1.0

# File times come from a coarse clock, a tick or so behind.
FILE_TIME_SLACK_NS = 20_000_000


@dataclass
class RunCheck:
    problems: list = field(default_factory=list)
    ending: str = ""  # how the run ended, for the tally
    seconds_to_end: float = None  # from the first signal, when the program was killed by it


def report_path(scratch):
    return os.path.join(scratch, REPORT)


def readable_report(scratch, problems):
    try:
        return read_report(report_path(scratch))
    except (OSError, ValueError, KeyError) as error:
        problems.append(f"no usable report: {error}")
        return None


def check_undisturbed(scratch, fault, notes, status, problems):
    if status != expected_status(fault):
        problems.append(f"exit status {status}, expected {expected_status(fault)}")
    tests = readable_report(scratch, problems)
    if tests is not None:
        check_verdicts(tests, fault, notes, problems)
        check_logs(read_logs(os.path.join(scratch, LOGS)), tests, fault, notes, problems)


def report_done_before(scratch, sent):
    """The report was complete before the signal was sent: the program was
    ending anyway."""
    try:
        written_ns = os.stat(report_path(scratch)).st_mtime_ns
    except OSError:
        return False
    return written_ns <= sent.wall_ns + FILE_TIME_SLACK_NS


def signals_taken_first(sent):
    """The signals the program may have taken first. Standard signals that
    are pending together are delivered lowest number first, so a second
    signal sent before the program took the first one may win."""
    first = sent[0].number
    if len(sent) > 1 and sent[1].number < first:
        return [first, sent[1].number]
    return [first]


def check_killed(scratch, fault, notes, run, check):
    """The program ended by the signal it took first, `number`."""
    sent = run.timeline.sent
    number = -run.status
    check.seconds_to_end = run.timeline.seconds_to_end()
    if check.seconds_to_end > MOST_SECONDS_TO_END + MARGIN_SECONDS:
        check.problems.append(f"ended {check.seconds_to_end:.2f} s after the signal")
    logs = read_logs(os.path.join(scratch, LOGS))
    if os.path.exists(report_path(scratch)):
        tests = readable_report(scratch, check.problems)
        if tests is not None:
            hit = check_interrupted_verdicts(tests, fault, notes, number, run.console,
                                             check.problems)
            check_interrupted_logs(logs, tests, fault, notes, number, hit.test, check.problems)
            check.ending = hit.where
    elif len(sent) > 1:
        check_cut_logs(logs, fault, notes, check.problems)
        check.ending = "ended at the second signal, no report"
    elif not logs and TESTS_STARTED not in run.console:
        check.ending = "killed before it caught signals"
    else:
        check.problems.append("no report after one signal")


def check_run(run_dir, scratch, fault, cancellation, run, notes=()):
    """`notes`: what the first test's set-up must say it found on the pair."""
    check = RunCheck()
    check_leftovers(run_dir, scratch, fault, check.problems)
    sent = run.timeline.sent
    if run.status is None:
        check.problems.append("killed: the time limit passed")
    elif not sent:
        check.ending = "not cancelled" if cancellation is None else "ended before the signal"
        check_undisturbed(scratch, fault, notes, run.status, check.problems)
    elif -run.status in signals_taken_first(sent):
        check_killed(scratch, fault, notes, run, check)
    elif run.status >= 0 and report_done_before(scratch, sent[0]):
        check.ending = "signal after the report, ended normally"
        check_undisturbed(scratch, fault, notes, run.status, check.problems)
    else:
        check.problems.append(f"exit status {run.status} after "
                              f"{signal.Signals(sent[0].number).name}, expected "
                              f"{' or '.join(str(-n) for n in signals_taken_first(sent))}")
    return check
