"""The parts of the stress mix that act beside the program, on crafted
directories and processes: a tool run by hand, a forged record with its
bystander, the hang-ups of a nohup run, and who may draw what. Each faulty
case is one that the stress run would wrongly pass or wrongly fail."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from dataclasses import replace
from unittest import mock

import hand_run_tools
from cancellation import HangUps, Timeline
from forged_records import CASES, forged_record
from hand_run_tools import FORMS, hand_run_tool
from leftovers import processes_of_run
from other_user import OTHER_UID, is_root
from proc_files import process_group, process_ids, read_bytes, seen_once_named, still_seen
from run_stress import draw_runs
from scratch_run import LOCKS, TMP, host_dir

# What the program sees of each form: the tool's own command line.
TOOL_COMMANDS = {
    "fwinfo": "./fwinfo -u 1",
    "grab": "./grab -u 0 -N 4 -l 201",
    "tvgconf": "./tvgconf -u 1 -f ./sensor_profiles/tvgtest256.cfg -F 85 -s",
}
GONE_SECONDS = 5.0
# A directory of the run's own in its temporary location, beside a forgery's.
STRAY_RUN_DIR_NAME = "integ_test_zutvg_to_zur7-output-20261219-333333"


def form_of(tool):
    return next(form for form in FORMS if form.tool == tool)


def living_members(group):
    """The processes of the group that have not ended (zombies have)."""
    def living(pid):
        stat = read_bytes(f"/proc/{pid}/stat").decode(errors="replace")
        return stat and stat[stat.rfind(")") + 2] != "Z"
    return [pid for pid in process_ids() if process_group(pid) == group and living(pid)]


def gone_in_time(group):
    until = time.monotonic() + GONE_SECONDS
    while living_members(group) and time.monotonic() < until:
        time.sleep(0.01)
    return not living_members(group)


class ScratchTestCase(unittest.TestCase):
    """A scratch copy that others may pass through, as the stress run's."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="stress-mix-")
        self.addCleanup(shutil.rmtree, self.root)
        os.chmod(self.root, 0o711)

    def new_scratch(self):
        scratch = tempfile.mkdtemp(dir=self.root)
        os.mkdir(os.path.join(scratch, TMP))
        return scratch

    def start(self, argv, cwd, **options):
        """A process of the test's, killed and reaped at its end."""
        process = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   **options)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        return process


class HandRunToolTest(ScratchTestCase):
    """Stand-ins of the tools: copies of the shell, which read the unit
    argument ("0", "1") as the script to run, `sleep 600`, and so hang
    running from the scratch copy under the tool's name."""

    def tool_scratch(self, tools=tuple(TOOL_COMMANDS)):
        scratch = self.new_scratch()
        shell = os.path.realpath(shutil.which("sh"))
        for tool in tools:
            shutil.copy(shell, os.path.join(scratch, tool))
        for unit in ("0", "1"):
            with open(os.path.join(scratch, unit), "w") as script:
                script.write("sleep 600\n")
        return scratch

    def environment(self, scratch):
        return dict(os.environ, SIMBOARD_HOST_DIR=host_dir(scratch))

    def forms(self):
        others = [replace(form, other_user=True) for form in FORMS] if is_root() else []
        return FORMS + others

    def test_the_tools_process_is_found_and_removed_alone(self):
        for form in self.forms():
            with self.subTest(str(form)):
                scratch = self.tool_scratch()
                stray = self.start(["sleep", "600"], scratch)
                with hand_run_tool(form, scratch, self.environment(scratch)) as running:
                    pid = running.process.pid
                    self.assertEqual(TOOL_COMMANDS[form.tool], running.process.command)
                    self.assertEqual(os.path.join(scratch, form.tool),
                                     os.readlink(f"/proc/{pid}/exe"))
                    self.assertEqual(OTHER_UID if form.other_user else os.geteuid(),
                                     os.stat(f"/proc/{pid}").st_uid)
                    problems = []
                    running.check_untouched(problems)
                    self.assertEqual([], problems)
                    group = os.getpgid(pid)
                self.assertTrue(gone_in_time(group), living_members(group))
                self.assertIn(stray.pid, processes_of_run(scratch),
                              "the leftover check no longer sees a stray of the run")

    def test_a_stopped_tool_is_told(self):
        for tool in ("fwinfo", "tvgconf"):  # the group's leader, a shell's child
            with self.subTest(tool):
                scratch = self.tool_scratch()
                with hand_run_tool(form_of(tool), scratch, self.environment(scratch)) as running:
                    os.kill(running.process.pid, signal.SIGKILL)
                    problems = []
                    until = time.monotonic() + GONE_SECONDS
                    while not problems and time.monotonic() < until:
                        running.check_untouched(problems)
                    self.assertTrue(problems and "was stopped" in problems[0], problems)

    def test_a_tool_that_never_runs_is_told(self):
        scratch = self.tool_scratch(tools=("fwinfo",))
        with mock.patch.object(hand_run_tools, "START_SECONDS", 0.3), \
                hand_run_tool(form_of("grab"), scratch, self.environment(scratch)) as running:
            problems = []
            running.check_untouched(problems)
            self.assertEqual((), running.set_up_notes())
            self.assertTrue(problems and "never ran" in problems[0], problems)


class ForgedRecordTest(ScratchTestCase):
    def cases(self):
        return [case for case in CASES if is_root() or not case.needs_root]

    def test_each_forgery_is_laid_and_removed_alone(self):
        for case in self.cases():
            with self.subTest(case.name):
                scratch = self.new_scratch()
                stray = os.path.join(scratch, TMP, STRAY_RUN_DIR_NAME)
                os.mkdir(stray)
                with forged_record(case, scratch) as scene:
                    self.assertEqual(os.path.join(scratch, LOCKS), scene.lock_dir)
                    (line,) = scene.set_up_notes()
                    record = re.search(r"/run/lock/([^\s:]+)", line).group(1)
                    self.assertTrue(os.path.isfile(os.path.join(scene.lock_dir, record)), line)
                    problems = []
                    scene.check_untouched(problems)
                    self.assertEqual([], problems)
                    forgery = scene.forgery
                self.assertFalse(still_seen(forgery.bystander), "the bystander was left")
                self.assertEqual([LOCKS, TMP], sorted(os.listdir(scratch)))
                self.assertEqual([os.path.basename(stray)],
                                 os.listdir(os.path.join(scratch, TMP)))

    def test_what_was_stopped_or_removed_is_told(self):
        cases = [
            ("bystander_stopped", lambda scene: os.kill(scene.forgery.bystander.pid,
                                                        signal.SIGKILL), "was stopped"),
            ("file_removed", lambda scene: os.remove(scene.kept_path()), "was removed"),
        ]
        reused_pid = next(case for case in CASES if case.name == "a reused pid")
        for name, undo, problem in cases:
            with self.subTest(name):
                with forged_record(reused_pid, self.new_scratch()) as scene:
                    undo(scene)
                    problems = []
                    until = time.monotonic() + GONE_SECONDS
                    while not problems and time.monotonic() < until:
                        scene.check_untouched(problems)
                    self.assertTrue(problems and problem in problems[0], problems)


class HangUpsTest(ScratchTestCase):
    def test_no_hang_up_before_sighup_is_ignored(self):
        """nohup ignores SIGHUP a moment after it starts; a hang-up due at
        once waits for that, and then reaches a group that ignores it."""
        late_nohup = self.start(["sh", "-c", 'sleep 0.3; trap "" HUP; exec sleep 600'], "/",
                                start_new_session=True)
        pidfd = os.pidfd_open(late_nohup.pid)
        self.addCleanup(os.close, pidfd)
        timeline = Timeline()
        hang_ups = HangUps(pidfd, time.monotonic(), (0.0,), late_nohup.pid, timeline)
        self.assertFalse(hang_ups.ended_within(1.0), "the hang-up ended the run's launcher")
        self.assertEqual(1, timeline.hang_ups)
        self.assertEqual("sleep 600", seen_once_named(late_nohup.pid).command)


class DrawTest(unittest.TestCase):
    def test_only_root_draws_what_needs_root(self):
        """Another user's files and tools, and what a run behind the
        launcher sees only as root: a hand-run tool, an unmarked process."""
        for root in (False, True):
            with self.subTest(root=root):
                roots = [d for d in draws_of(root)
                         if d.hand_run or (d.forgery and d.forgery.needs_root)]
                self.assertEqual(root, bool(roots))


def draws_of(root):
    return draw_runs(2026, 400, False, root)


if __name__ == "__main__":
    unittest.main()
