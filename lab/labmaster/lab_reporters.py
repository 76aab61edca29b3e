"""The lab's reporters, from its [mail] and [push] settings: Buildbot's
MailNotifier and HttpStatusPush, each on the lab builder's runs that did not
pass, or on all of them."""

from buildbot.plugins import reporters

from .description import LAB_BUILDER
from .lab_run_message import LabRunMail, LabRunPush
from .reporting_settings import reporting_settings

NOT_PASSED = ("failing", "warnings", "exception", "cancelled")
EVERY_RUN = "all"


def lab_reporters(lab):
    settings = reporting_settings(lab)
    services = []
    if settings.mail:
        mail = settings.mail
        services.append(reporters.MailNotifier(
            fromaddr=mail.sender, relayhost=mail.relay, smtpPort=mail.port,
            sendToInterestedUsers=False, extraRecipients=list(mail.recipients),
            generators=[_generator(mail.every_run, LabRunMail())]))
    if settings.push:
        push = settings.push
        services.append(reporters.HttpStatusPush(
            serverUrl=push.url, generators=[_generator(push.every_run, LabRunPush())]))
    return services


def _generator(every_run, formatter):
    return reporters.BuildStatusGenerator(mode=EVERY_RUN if every_run else NOT_PASSED,
                                          builders=[LAB_BUILDER], message_formatter=formatter)
