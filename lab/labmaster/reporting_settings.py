"""Who hears of a lab run, from the lab description's optional [mail] and
[push] tables: mail through an SMTP relay and an HTTP push of the run as
JSON. Each reports a lab run that did not pass, or every run with
`every_run = true`."""

import dataclasses

from .description import LabDescriptionError, _only_keys, _text

DEFAULT_SMTP_PORT = 25


@dataclasses.dataclass(frozen=True)
class MailSettings:
    relay: str
    port: int
    sender: str
    recipients: tuple
    every_run: bool


@dataclasses.dataclass(frozen=True)
class PushSettings:
    url: str
    every_run: bool


@dataclasses.dataclass(frozen=True)
class ReportingSettings:
    mail: object = None  # MailSettings, or None: no mail
    push: object = None  # PushSettings, or None: no push


def reporting_settings(lab):
    """The settings of the lab's [mail] and [push] tables, each None when not given."""
    mail, push = lab.sections.get("mail"), lab.sections.get("push")
    return ReportingSettings(None if mail is None else _mail(_table(mail, "[mail]")),
                             None if push is None else _push(_table(push, "[push]")))


def _mail(table):
    where = "[mail]"
    _only_keys(table, where, {"relay", "port", "from", "to", "every_run"})
    port = table.get("port", DEFAULT_SMTP_PORT)
    if not isinstance(port, int) or isinstance(port, bool) or not 1 <= port <= 65535:
        raise LabDescriptionError(f"{where} port must be a port number (1..65535)")
    sender = _text(table, "from", where)
    recipients = table.get("to")
    if not _addresses([sender]) or not recipients or not _addresses(recipients):
        raise LabDescriptionError(
            f"{where} needs from (a mail address) and to (a list of at least one mail address)")
    return MailSettings(_text(table, "relay", where), port, sender, tuple(recipients),
                        _flag(table, "every_run", where))


def _push(table):
    where = "[push]"
    _only_keys(table, where, {"url", "every_run"})
    url = _text(table, "url", where)
    if not url.startswith(("http://", "https://")):
        raise LabDescriptionError(f"{where} url must be an http:// or https:// URL")
    return PushSettings(url, _flag(table, "every_run", where))


def _addresses(items):
    return isinstance(items, list) and all(isinstance(item, str) and "@" in item
                                           for item in items)


def _table(value, where):
    if not isinstance(value, dict):
        raise LabDescriptionError(f"{where} must be a table")
    return value


def _flag(table, key, where):
    value = table.get(key, False)
    if not isinstance(value, bool):
        raise LabDescriptionError(f"{where} {key} must be true or false")
    return value
