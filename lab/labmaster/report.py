"""What a host's googletest XML report says: each test's outcome and run log,
and the board pair that the program found (the tests' `tvg_unit` and
`r7_unit` properties; a set-up that failed before it found the boards
records none). A test that a stop from outside cut short is `interrupted`,
not failed: its failure names the interruption."""

import dataclasses
import xml.etree.ElementTree as ElementTree

from .description import Pair

PASSED, FAILED, SKIPPED, INTERRUPTED = "passed", "failed", "skipped", "interrupted"
# How the program's failure of a test that a signal cut short begins.
INTERRUPTION = "The run was interrupted by "
ECHO = "doesn't generate new fatal failures in the current thread"


class ReportError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class TestOutcome:
    name: str
    verdict: str
    file: str
    line: int
    seconds: float
    properties: dict

    @property
    def run_log(self):
        return self.properties.get("run_log")


@dataclasses.dataclass(frozen=True)
class Report:
    tests: tuple

    def failed(self):
        return [test.name for test in self.tests if test.verdict == FAILED]

    def pair(self):
        """The pair the first test that found both boards names, or None."""
        for test in self.tests:
            tvg, r7 = test.properties.get("tvg_unit"), test.properties.get("r7_unit")
            if tvg is not None and r7 is not None and tvg.isdigit() and r7.isdigit():
                return Pair(int(tvg), int(r7))
        return None


def read_report(path):
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        raise ReportError(f"{path}: {error}") from error
    return Report(tuple(_outcome(case) for case in root.iter("testcase")
                        if case.get("status", "run") == "run"))


def _outcome(case):
    return TestOutcome(
        name=f"{case.get('classname', '')}.{case.get('name', '')}",
        verdict=_verdict(case),
        file=case.get("file", ""),
        line=_number(case.get("line"), int, 0),
        seconds=_number(case.get("time"), float, 0.0),
        properties={item.get("name"): item.get("value", "")
                    for item in case.iter("property") if item.get("name")})


def _verdict(case):
    failures = [_text(failure) for failure in case.findall("failure")]
    if failures:
        # A fault found before the stop stays a failure; googletest's echoes
        # of a fatal failure in a called function are no fault of their own.
        own = [text for text in failures if ECHO not in text]
        return INTERRUPTED if own and all(INTERRUPTION in text for text in own) else FAILED
    if case.get("result") == "skipped" or case.find("skipped") is not None:
        return SKIPPED
    return PASSED


def _text(failure):
    return failure.get("message", "") + (failure.text or "")


def _number(text, kind, default):
    try:
        return kind(text)
    except (TypeError, ValueError):
        return default
