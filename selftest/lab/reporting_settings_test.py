"""Unit tests of the lab description's [mail] and [push] tables."""

import unittest

from labmaster.description import LabDescriptionError, load_lab
from labmaster.reporting_settings import MailSettings, PushSettings, reporting_settings
from labmaster_test import HOST_A, MASTER, ScratchFiles

MAIL = """
[mail]
relay = "smtp.lab"
from = "lab@lab.example"
to = ["admins@lab.example", "night@lab.example"]
"""
PUSH = """
[push]
url = "https://hooks.lab.example/runs"
every_run = true
"""


class ReportingSettingsTest(ScratchFiles):
    def settings(self, text):
        return reporting_settings(load_lab(self.write("lab.toml", MASTER + HOST_A + text)))

    def test_reads_mail_and_push_with_their_defaults(self):
        settings = self.settings(MAIL + PUSH)
        self.assertEqual(settings.mail, MailSettings(
            "smtp.lab", 25, "lab@lab.example", ("admins@lab.example", "night@lab.example"),
            every_run=False))
        self.assertEqual(settings.push, PushSettings("https://hooks.lab.example/runs", True))

    def test_no_table_no_reporter(self):
        settings = self.settings("")
        self.assertEqual((settings.mail, settings.push), (None, None))

    def test_refuses_settings_that_would_reach_no_one(self):
        cases = [
            ("misspelt key", MAIL.replace("relay", "relais"), "[mail] has unknown key(s) relais"),
            ("no recipient", MAIL.replace('"admins@lab.example", "night@lab.example"', ""),
             "to (a list of at least one mail address)"),
            ("recipient not an address", MAIL.replace("night@lab.example", "night"),
             "to (a list of at least one mail address)"),
            ("no relay", MAIL.replace('relay = "smtp.lab"', ""), "[mail] needs relay"),
            ("port out of range", MAIL + "port = 0\n", "[mail] port"),
            ("push without a URL", "[push]\nevery_run = true\n", "[push] needs url"),
            ("push to a file", PUSH.replace("https://hooks.lab.example/runs", "/tmp/runs"),
             "http:// or https://"),
            ("flag as text", PUSH.replace("every_run = true", 'every_run = "yes"'),
             "every_run must be true or false"),
        ]
        for label, text, message in cases:
            with self.subTest(label):
                with self.assertRaises(LabDescriptionError) as caught:
                    self.settings(text)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
