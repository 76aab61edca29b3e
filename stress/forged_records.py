"""Forged records beside the pair's lock: what anybody could write there to
have a run stop or remove what is not a dead run's. Each names a bystander
(a `sleep 600` of this script's, which nothing marks) or pid 1, and a
directory named like a run's in the run's temporary location with a file
in it. The run goes behind `private_run_lock --share` with a fresh lock
directory of its scratch that holds the forgery, and sees it as /run/lock.
The program must stop and remove nothing, and say why in its first test's
set-up; the stress run then removes the bystander and the directory."""

import contextlib
import os
import shutil
import subprocess
from dataclasses import dataclass

from other_user import OTHER_UID, user_name
from proc_files import Seen, command_line, read_bytes, seen_once_named, start_ticks, still_seen
from program_texts import directory_not_removed, process_left_alone, record_not_trusted
from scratch_run import LOCKS, TMP

SHARE_FORGED = 1 / 4

LOCK_NAME = "integ_test_zutvg_to_zur7-169.1-163.0.lock"  # the pair: TVG unit 1, R7 unit 0
OTHER_PAIRS_LOCK_NAME = "integ_test_zutvg_to_zur7-169.7-163.8.lock"
SEEN_LOCK_DIR = "/run/lock"
RUN_DIR_NAME = "integ_test_zutvg_to_zur7-output-20261219-111111"
LINK_NAME = "integ_test_zutvg_to_zur7-output-20261219-222222"
KEPT_FILE = "imagelist.txt"
KEPT_TEXT = "kept\n"
RECORD_HEADER = "integ_test_zutvg_to_zur7 run record 1"
BYSTANDER_COMMAND = "sleep 600"


def seen_as(name):
    """A file of the lock directory, as the program names it."""
    return f"{SEEN_LOCK_DIR}/{name}"


def boot_id():
    return read_bytes("/proc/sys/kernel/random/boot_id").decode().strip()


def child_item(pid, start):
    return f"child {pid} {start} 5 tool"


def temp_item(path):
    status = os.lstat(path)
    return f"temp {status.st_dev} {status.st_ino} {path}"


@dataclass
class Forgery:
    locks: str  # the lock directory, as this script sees it
    temp_location: str  # the run's TEST_TMPDIR, without its last slash
    bystander: Seen
    inside: tuple = ()  # a command the launcher runs, which execs the program

    @property
    def lock_file(self):
        return os.path.join(self.locks, LOCK_NAME)

    @property
    def run_dir(self):
        return os.path.join(self.temp_location, RUN_DIR_NAME)

    @property
    def link(self):
        return os.path.join(self.temp_location, LINK_NAME)

    def record(self, run_start, items):
        lines = [RECORD_HEADER, f"run {self.bystander.pid} {run_start} {boot_id()} 1",
                 *items, "end"]
        return "".join(line + "\n" for line in lines)

    def dead_record(self, *items):
        """Of a run that has ended: the bystander's pid, another start."""
        return self.record(0, items)

    def live_record(self, *items):
        """Of a run that still runs: the bystander itself."""
        return self.record(self.bystander.start, items)

    def bystander_child(self, start_offset=0):
        return child_item(self.bystander.pid, self.bystander.start + start_offset)

    @staticmethod
    def write(path, text, mode):
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(path, mode)


def lock_file_writable_by_all(f):
    f.write(f.lock_file, f.dead_record(f.bystander_child(), temp_item(f.run_dir)), 0o666)
    os.chown(f.lock_file, OTHER_UID, OTHER_UID)
    return record_not_trusted(seen_as(LOCK_NAME), "it is writable by others (owner "
                              f"{user_name(OTHER_UID)}, mode 0666)")


def lock_file_writable_by_its_group(f):
    f.write(f.lock_file, f.dead_record(temp_item(f.run_dir)), 0o664)
    return record_not_trusted(seen_as(LOCK_NAME), "it is writable by its group (owner "
                              f"{user_name(os.geteuid())}, mode 0664)")


def record_file_of_another_uids_name(f):
    uid = os.geteuid() + 1
    name = f"integ_test_zutvg_to_zur7-169.1-163.0.uid{uid}.record"
    f.write(os.path.join(f.locks, name), f.dead_record(temp_item(f.run_dir)), 0o644)
    return record_not_trusted(seen_as(name), f"its name gives uid {uid} but it is owned by "
                              f"{user_name(os.geteuid())}")


def a_live_runs_temporary_directory(f):
    f.write(f.lock_file, f.dead_record(temp_item(f.run_dir)), 0o644)
    f.write(os.path.join(f.locks, OTHER_PAIRS_LOCK_NAME), f.live_record(temp_item(f.run_dir)),
            0o644)
    return directory_not_removed(f.run_dir, seen_as(LOCK_NAME), "it is the temporary directory "
                                 f"of a run that is still running (pid {f.bystander.pid})")


def a_run_directory_of_another_owner(f):
    os.chown(f.run_dir, OTHER_UID, OTHER_UID)
    f.write(f.lock_file, f.dead_record(temp_item(f.run_dir)), 0o644)
    return directory_not_removed(f.run_dir, seen_as(LOCK_NAME),
                                 f"it is owned by {user_name(OTHER_UID)}")


def a_mount_point(f):
    f.write(f.lock_file, f.dead_record(temp_item(f.run_dir)), 0o644)
    # Mounted in the run's mount namespace only, which ends with the run.
    f.inside = ("sh", "-c", 'mount -t tmpfs tmpfs "$0" && exec "$@"', f.run_dir)
    return directory_not_removed(f.run_dir, seen_as(LOCK_NAME), "it is a mount point")


def a_symbolic_link(f):
    os.symlink(f.run_dir, f.link)
    f.write(f.lock_file, f.dead_record(temp_item(f.link)), 0o644)
    return directory_not_removed(f.link, seen_as(LOCK_NAME), "it is a symbolic link")


def a_dot_dot_path(f):
    path = f"{f.temp_location}/../{TMP}/{RUN_DIR_NAME}"
    f.write(f.lock_file, f.dead_record(temp_item(path)), 0o644)
    return directory_not_removed(path, seen_as(LOCK_NAME), "it is not a directory that a run "
                                 f"makes in the temporary location {f.temp_location}/")


def pid_one(f):
    f.write(f.lock_file, f.dead_record(child_item(1, start_ticks(1))), 0o644)
    return process_left_alone(1, command_line(1), seen_as(LOCK_NAME),
                              "it is an ancestor of this run")


def a_process_without_the_mark(f):
    f.write(f.lock_file, f.dead_record(f.bystander_child()), 0o644)
    return process_left_alone(f.bystander.pid, f.bystander.command, seen_as(LOCK_NAME),
                              "it does not carry that run's mark")


def a_reused_pid(f):
    f.write(f.lock_file, f.dead_record(f.bystander_child(start_offset=5)), 0o644)
    return process_left_alone(f.bystander.pid, f.bystander.command, seen_as(LOCK_NAME),
                              "it started at another time, so it is another process")


@dataclass(frozen=True)
class ForgedCase:
    name: str
    needs_root: bool
    forge: object  # writes the forgery; returns the one line the set-up must say of it

    def __str__(self):
        return f"forged record: {self.name}"


CASES = [
    ForgedCase("another user's lock file writable by all", True, lock_file_writable_by_all),
    ForgedCase("lock file writable by its group", False, lock_file_writable_by_its_group),
    ForgedCase("record file of another uid's name", False, record_file_of_another_uids_name),
    ForgedCase("a live run's temporary directory", False, a_live_runs_temporary_directory),
    ForgedCase("a run directory of another owner", True, a_run_directory_of_another_owner),
    ForgedCase("a mount point", True, a_mount_point),
    ForgedCase("a symbolic link", False, a_symbolic_link),
    ForgedCase("a .. path", False, a_dot_dot_path),
    ForgedCase("pid 1", False, pid_one),
    # Behind the launcher a run of another user cannot read the mark of a
    # process outside its user namespace, and says so instead.
    ForgedCase("a process without the mark", True, a_process_without_the_mark),
    ForgedCase("a reused pid", False, a_reused_pid),
]


def draw_forged_record(rng, root):
    """A forged record for a share of the runs, None for the others; the
    cases that need root only when the script runs as root."""
    if rng.random() >= SHARE_FORGED:
        return None
    return rng.choice([case for case in CASES if root or not case.needs_root])


@dataclass
class ForgedScene:
    case: ForgedCase
    forgery: Forgery
    line: str  # what the set-up must say of it

    @property
    def lock_dir(self):
        return self.forgery.locks

    @property
    def inside(self):
        return self.forgery.inside

    def set_up_notes(self):
        return (self.line,)

    def kept_path(self):
        return os.path.join(self.forgery.run_dir, KEPT_FILE)

    def check_untouched(self, problems):
        """Nothing stopped, nothing removed."""
        bystander = self.forgery.bystander
        if not still_seen(bystander):
            problems.append(f"{self.case}: the bystander {bystander.pid} "
                            f"({bystander.command}) was stopped")
        if read_bytes(self.kept_path()) != KEPT_TEXT.encode():
            problems.append(f"{self.case}: {self.kept_path()} was removed")


class NoForgery:
    """No forged record: a fresh /run/lock, and the set-up finds nothing."""
    lock_dir = None
    inside = ()

    def set_up_notes(self):
        return ()

    def check_untouched(self, problems):
        pass


def named_bystander(bystander):
    """The bystander once it is named as a record's reader will name it."""
    process = seen_once_named(bystander.pid)
    if process is None or process.command != BYSTANDER_COMMAND:
        raise RuntimeError(f"the bystander {bystander.pid} never ran {BYSTANDER_COMMAND!r}")
    return process


def lay_forgery(case, forgery):
    """The lock directory, the run-named directory with its file, and the
    record of the case."""
    os.mkdir(forgery.locks)
    os.mkdir(forgery.run_dir)
    Forgery.write(os.path.join(forgery.run_dir, KEPT_FILE), KEPT_TEXT, 0o644)
    return ForgedScene(case, forgery, case.forge(forgery))


def remove_forged_entries(forgery):
    """What this script made in the run's temporary location; whatever else
    is there stays for the leftover check."""
    if os.path.islink(forgery.link):
        os.unlink(forgery.link)
    shutil.rmtree(forgery.run_dir, ignore_errors=True)


@contextlib.contextmanager
def forged_record(case, scratch):
    """Lays the case's forgery (None: none) with its bystander for as long
    as the block lasts; yields how to run behind it and what must hold."""
    if case is None:
        yield NoForgery()
        return
    bystander = subprocess.Popen(BYSTANDER_COMMAND.split(), cwd="/", stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    forgery = None
    try:
        forgery = Forgery(os.path.join(scratch, LOCKS), os.path.join(scratch, TMP),
                          named_bystander(bystander))
        yield lay_forgery(case, forgery)
    finally:
        bystander.kill()
        bystander.wait()
        if forgery is not None:
            remove_forged_entries(forgery)
