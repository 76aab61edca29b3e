"""Checks of the run logs: the commands each announces, the line it ends
with, and the processes it says were left behind."""

import os
import re

from faults import FLOWS, expected_programs
from program_texts import (PASSING_TAIL, SET_UP_END, SET_UP_START, STOPPED_PROCESS_LINE,
                           STOPPED_REAL_PLAYER_LINE, interrupted_log_tail, set_up_notes_of,
                           stopped_sleep_line)


def read_logs(log_dir):
    """Absolute path -> text of every run log."""
    logs = {}
    for name in sorted(os.listdir(log_dir)):
        path = os.path.join(log_dir, name)
        with open(path, encoding="latin-1") as log_file:
            logs[path] = log_file.read()
    return logs


def logs_by_report(logs, tests, problems):
    """Each test's log, found through its run_log property."""
    by_test = {}
    for name, test in tests.items():
        if test.run_log in logs:
            by_test[name] = logs[test.run_log]
        elif test.run_log or test.result != "SKIPPED":
            problems.append(f"{name}: no run log at its run_log {test.run_log!r}")
    unclaimed = sorted(set(logs) - {t.run_log for t in tests.values()})
    if unclaimed:
        problems.append(f"run logs no test names: {unclaimed}")
    return by_test


def logs_by_content(logs):
    """Without a report: the first test's log is the one that runs ./fwinfo;
    a log without any announcement fits either test."""
    by_test = {}
    for log in logs.values():
        runs_fwinfo = "\nRunning: ./fwinfo " in log
        by_test["grab_tvgtest256" if runs_fwinfo else "grab_stdmono14"] = log
    return by_test


def announced_programs(log):
    return re.findall(r"^Running: \./(\S+) ", log, re.MULTILINE)


def set_up_notes(log):
    """The lines between the log's set-up lines; None when it does not start
    with both."""
    if not log.startswith(SET_UP_START):
        return None
    lines = log.split("\n")
    for end, line in enumerate(lines):
        if line.startswith(SET_UP_END):
            return lines[1:end]
    return None


def check_set_up(test, log, notes, problems):
    """`notes`: what the first test's set-up must say it found on the pair."""
    found = set_up_notes(log)
    expected = set_up_notes_of(test, notes)
    if found is None:
        problems.append(f"{test}: log does not start with the set-up lines")
    elif found != expected:
        problems.append(f"{test}: set-up says {found}, expected {expected}")


def check_cut_set_up(logs, notes, problems):
    """Logs cut short, whose tests cannot be told apart: of those that got
    past set-up, one says what the first test's set-up must say, the others
    say nothing."""
    found = [n for n in map(set_up_notes, logs.values()) if n is not None]
    expected = [list(notes)] + [[]] * (len(found) - 1)
    if found and sorted(found) != sorted(expected):
        problems.append(f"set-ups say {found}, expected {expected} in some order")


def check_announced(test, log, outcome, problems, whole):
    """All of the expected commands, or (for a run cut short) the first ones."""
    programs = announced_programs(log)
    expected = expected_programs(test, outcome)
    if programs != (expected if whole else expected[:len(programs)]):
        problems.append(f"{test}: log announces {programs}, expected "
                        f"{'' if whole else 'the start of '}{expected}")


def stopped_lines(log, fault, problems, test):
    """The lines of stopped processes; a detached real player's are left out,
    at most one per run of the player."""
    lines = STOPPED_PROCESS_LINE.findall(log)
    if not fault.detached_player:
        return lines
    players = len(STOPPED_REAL_PLAYER_LINE.findall(log))
    if players > announced_programs(log).count("tvgplay"):
        problems.append(f"{test}: {players} lines for the detached real player")
    return [line for line in lines if not STOPPED_REAL_PLAYER_LINE.match(line)]


def check_left_behind(test, log, fault, problems):
    """One line per run of the tool that leaves a sleep behind."""
    runs = announced_programs(log).count(fault.leaves) if fault.leaves else 0
    named = len(stopped_sleep_line(fault.leaves).findall(log)) if fault.leaves else 0
    lines = stopped_lines(log, fault, problems, test)
    if len(lines) != named or named != runs:
        problems.append(f"{test}: {lines}, {named} of them for the 'sleep 600' of "
                        f"./{fault.leaves or '(none)'}, which ran {runs} times")


def check_left_behind_after_signal(test, log, fault, problems):
    """At most one line per run of that tool, and only for its sleep: the
    signal's stop may have ended it first."""
    runs = announced_programs(log).count(fault.leaves) if fault.leaves else 0
    named = (len(stopped_sleep_line(fault.leaves, after_signal=True).findall(log))
             if fault.leaves else 0)
    lines = stopped_lines(log, fault, problems, test)
    if len(lines) != named or named > runs:
        problems.append(f"{test}: {lines}, for a 'sleep 600' of "
                        f"./{fault.leaves or '(none)'}, which ran {runs} times")


def check_tail(test, log, tail, problems):
    if not re.search(tail + r"\n\Z", log):
        problems.append(f"{test}: log ends with {log[-200:]!r}, expected /{tail}/")


def check_whole_log(test, log, fault, notes, problems):
    """A test that ran to its end undisturbed."""
    outcome = fault.outcomes()[test]
    check_set_up(test, log, notes, problems)
    check_announced(test, log, outcome, problems, whole=True)
    check_left_behind(test, log, fault, problems)
    check_tail(test, log, outcome.tail or PASSING_TAIL, problems)


def check_interrupted_log(test, log, fault, notes, number, problems):
    """The test the signal hit: its log is closed with the interruption."""
    check_set_up(test, log, notes, problems)
    check_announced(test, log, fault.outcomes()[test], problems, whole=False)
    check_left_behind_after_signal(test, log, fault, problems)
    if not log.endswith(interrupted_log_tail(number)):
        problems.append(f"{test}: log ends with {log[-200:]!r}, "
                        f"expected {interrupted_log_tail(number)!r}")


def check_cut_log(test, log, fault, problems):
    """A second signal ended the program at once: what reached the file is
    the start of a log."""
    check_announced(test, log, fault.outcomes()[test], problems, whole=False)
    check_left_behind_after_signal(test, log, fault, problems)


def check_log_count(by_test, expected, problems):
    if sorted(by_test) != sorted(expected):
        problems.append(f"run logs of {sorted(by_test)}, expected {sorted(expected)}")


def check_logs(logs, tests, fault, notes, problems):
    """Both tests ran undisturbed."""
    by_test = logs_by_report(logs, tests, problems)
    check_log_count(by_test, FLOWS, problems)
    for test, log in by_test.items():
        check_whole_log(test, log, fault, notes, problems)


def check_interrupted_logs(logs, tests, fault, notes, number, interrupted, problems):
    """The tests before the interrupted one ran undisturbed; skipped tests
    have no log."""
    by_test = logs_by_report(logs, tests, problems)
    ran = [name for name, test in tests.items() if test.result != "SKIPPED"]
    check_log_count(by_test, ran, problems)
    for test, log in by_test.items():
        if test == interrupted:
            check_interrupted_log(test, log, fault, notes, number, problems)
        else:
            check_whole_log(test, log, fault, notes, problems)


def check_cut_logs(logs, fault, notes, problems):
    by_test = logs_by_content(logs)
    if len(by_test) != len(logs):
        problems.append(f"{len(logs)} run logs, but only {len(by_test)} tests")
    check_cut_set_up(logs, notes, problems)
    for test, log in by_test.items():
        check_cut_log(test, log, fault, problems)
