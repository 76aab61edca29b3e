"""The lab run's summary: its verdict about the revision, then a table of
every host, its board pair, its health and its answer with what the answer
rests on (the failed tests, the health check, why a host was lost, offline
or timed out), then the notes (identities that differ from most benches')."""

import dataclasses
import re

# Why a row names the described pair: what became of the host's report.
NO_PAIR_IN_REPORT = "the report names none"
NO_REPORT = "no report reached the master"
NO_BUILD = "no build ran"


@dataclasses.dataclass(frozen=True)
class HostVerdict:
    host: object           # description.Host
    reported_pair: object  # description.Pair from the report, or None
    verdict: str           # the host's answer: "success", "failure: ...", "lost: ...", ...
    health: str = ""       # the bench's health after the run
    no_pair: str = NO_PAIR_IN_REPORT  # why there is no reported pair

    def pair_text(self):
        if self.reported_pair is not None:
            return str(self.reported_pair)
        described = " or ".join(str(pair) for pair in self.host.pairs)
        return f"{described} (described; {self.no_pair})"

    def word(self):
        """The answer's first words: "success", "bench fault", "not run", ..."""
        return re.split("[:;]", self.verdict, maxsplit=1)[0]


def summary_text(headline, verdicts, notes=()):
    rows = [("host", "board pair", "health", "verdict")]
    rows += [(item.host.worker, item.pair_text(), item.health or "-", item.verdict)
             for item in verdicts]
    widths = [max(len(row[column]) for row in rows) for column in range(3)]
    lines = ["  ".join(f"{cell:<{width}}" for cell, width in zip(row, widths)) + f"  {row[3]}"
             for row in rows]
    text = headline + "\n\n" + "\n".join(lines) + "\n"
    if notes:
        text += "\n" + "".join(f"{note}\n" for note in notes)
    return text
