"""The lab's one answer: a table of every host, its board pair and its
verdict, with what the verdict rests on (the failed tests of a host that
failed, why a host was lost, offline or timed out)."""

import dataclasses


@dataclasses.dataclass(frozen=True)
class HostVerdict:
    host: object          # description.Host
    reported_pair: object  # description.Pair from the report, or None
    verdict: str          # Buildbot's result name ("success", "failure", ...), or the
                          # lab's own: "lost", "offline", "timeout"
    detail: str = ""

    def pair_text(self):
        if self.reported_pair is not None:
            return str(self.reported_pair)
        described = " or ".join(str(pair) for pair in self.host.pairs)
        return f"{described} (described; the report names none)"

    def verdict_text(self):
        return f"{self.verdict}: {self.detail}" if self.detail else self.verdict


def headline(revision, verdicts):
    bad = [item.host.worker for item in verdicts if item.verdict != "success"]
    if not bad:
        return f"revision {revision}: all {len(verdicts)} hosts passed"
    return f"revision {revision}: {len(bad)} of {len(verdicts)} hosts did not pass: {', '.join(bad)}"


def summary_text(revision, verdicts):
    rows = [("host", "board pair", "verdict")]
    rows += [(item.host.worker, item.pair_text(), item.verdict_text()) for item in verdicts]
    widths = [max(len(row[column]) for row in rows) for column in range(2)]
    lines = [f"{row[0]:<{widths[0]}}  {row[1]:<{widths[1]}}  {row[2]}" for row in rows]
    return headline(revision, verdicts) + "\n\n" + "\n".join(lines) + "\n"
