"""Checks of the verdicts in the program's JSON report."""

import json
import re
from dataclasses import dataclass

from program_texts import TESTS, interruption, set_up_notes_of, skip_in_console

SKIPPED = "SKIPPED"


@dataclass
class TestReport:
    result: str  # googletest's: COMPLETED, SKIPPED, ...
    failures: list  # the failure messages, first one first
    run_log: str  # the test's property; "" when it has none
    dead_run_cleanup: str = None  # the test's property; None when it has none


def read_report(path):
    """Test name -> TestReport. Raises OSError, ValueError or KeyError."""
    with open(path) as report:
        suites = json.load(report)["testsuites"]
    return {test["name"]: TestReport(test["result"],
                                     [f["failure"] for f in test.get("failures", [])],
                                     test.get("run_log", ""), test.get("dead_run_cleanup"))
            for suite in suites for test in suite["testsuite"]}


def check_set_up_property(name, test, notes, problems):
    """A set-up that ran says in the property what it says in the log; one
    that found nothing has none."""
    lines = set_up_notes_of(name, notes)
    expected = "\n".join(lines) if lines else None
    if test.result != SKIPPED and test.dead_run_cleanup != expected:
        problems.append(f"{name}: dead_run_cleanup {test.dead_run_cleanup!r}, "
                        f"expected {expected!r}")


def check_test(name, test, outcome, problems):
    """The verdict the fault implies for one test that ran undisturbed."""
    if test.result == SKIPPED:
        problems.append(f"{name}: skipped")
    elif outcome.passes and test.failures:
        problems.append(f"{name}: failed, expected to pass: {test.failures[0]!r}")
    elif not outcome.passes and not test.failures:
        problems.append(f"{name}: passed, expected to fail at ./{outcome.tool}")
    elif not outcome.passes and outcome.message not in test.failures[0]:
        problems.append(f"{name}: first failure does not name "
                        f"{outcome.message!r}: {test.failures[0]!r}")


def check_present(tests, problems):
    missing = [name for name in TESTS if name not in tests]
    for name in missing:
        problems.append(f"{name}: not in the report")
    return not missing


def check_verdicts(tests, fault, notes, problems):
    if check_present(tests, problems):
        for name, outcome in fault.outcomes().items():
            check_test(name, tests[name], outcome, problems)
            check_set_up_property(name, tests[name], notes, problems)


def expected_status(fault):
    return 0 if all(o.passes for o in fault.outcomes().values()) else 1


def check_interrupted_test(name, test, outcome, number, problems):
    """Failed by the interruption, unless the fault had failed it before."""
    first = test.failures[0]
    if interruption(number) not in first and (outcome.passes or outcome.message not in first):
        problems.append(f"{name}: interrupted, but its first failure is {first!r}")


def check_skipped(name, test, number, console, problems):
    if test.result != SKIPPED:
        problems.append(f"{name}: ran after the signal ({test.result}, "
                        f"failures {test.failures})")
    elif skip_in_console(number, name) not in console:
        problems.append(f"{name}: skipped without the reason {skip_in_console(number, name)!r}")


def where_interrupted(test, number):
    """What the interrupted test was doing, from its interruption failure."""
    text = next(f for f in test.failures if interruption(number) in f)
    step = re.search(r"(while \S+ was running|before \S+ could start)\.$", text)
    return step.group(1) if step else "between steps"


@dataclass
class Interruption:
    where: str  # what the signal hit, for the tally
    test: str = ""  # the test it failed; "" when it hit none


def check_interrupted_verdicts(tests, fault, notes, number, console, problems):
    """Tests before the signal keep their verdicts, the one it hit fails
    naming it, and the ones after it are skipped."""
    if not check_present(tests, problems):
        return Interruption("?")
    found = None
    for name in TESTS:
        test = tests[name]
        outcome = fault.outcomes()[name]
        check_set_up_property(name, test, notes, problems)
        if found is not None:
            check_skipped(name, test, number, console, problems)
        elif any(interruption(number) in f for f in test.failures):
            check_interrupted_test(name, test, outcome, number, problems)
            found = Interruption(where_interrupted(test, number), name)
        elif test.result == SKIPPED:
            check_skipped(name, test, number, console, problems)
            found = Interruption("before the first test" if name == TESTS[0]
                                 else "between the tests")
        else:
            check_test(name, test, outcome, problems)
    return found or Interruption("after the tests")
