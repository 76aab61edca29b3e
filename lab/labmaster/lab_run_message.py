"""The messages of the lab's reporters: a mail in plain text and an HTTP
push in JSON, both holding the lab run's summary and links to the logs of
every host build that did not pass."""

from buildbot.reporters.message import MessageFormatterBase
from twisted.internet import defer

from .lab_run_report import lab_run_report


class _LabRunMessage(MessageFormatterBase):
    def __init__(self):
        super().__init__(want_properties=False, want_steps=True, want_logs=True,
                         want_logs_content=True)

    @defer.inlineCallbacks
    def format_message_for_build(self, master, build, **kwargs):
        report = yield lab_run_report(master, build)
        return {"body": self.body(report), "type": self.template_type,
                "subject": f"Lab: {report.headline()}"}

    def body(self, report):
        raise NotImplementedError


class LabRunMail(_LabRunMessage):
    template_type = "plain"

    def body(self, report):
        lines = [f"Lab run #{report.number}: {report.result}", report.url, ""]
        lines.append(report.summary or "The lab run ended before it wrote its summary.\n")
        failing = report.failing_host_builds()
        if failing:
            lines.append("Logs of the host builds that did not pass:")
        for build in failing:
            lines.append(f"\n{build.host} #{build.number} ({build.result}): {build.url}")
            lines += [f"  {link.name}: {link.url}" for link in build.logs]
        return "\n".join(lines) + "\n"


class LabRunPush(_LabRunMessage):
    template_type = "json"

    def body(self, report):
        return {
            "lab_run": report.number,
            "result": report.result,
            "verdict": report.verdict,
            "headline": report.headline(),
            "url": report.url,
            "summary": report.summary,
            "failing_host_builds": [
                {"host": build.host, "number": build.number, "result": build.result,
                 "url": build.url,
                 "logs": [{"name": link.name, "url": link.url} for link in build.logs]}
                for build in report.failing_host_builds()],
        }
