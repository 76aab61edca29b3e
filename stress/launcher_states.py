"""How a run is launched: plainly, as CI does, or with a signal state that a
launcher hands down through exec. None of them may change a verdict:

- SIGCHLD ignored: the kernel would reap every child itself, and the program
  would never see a tool end;
- the signals blocked: a cancellation would stay pending for ever;
- nohup, with hang-ups sent to the run's whole process group at random
  moments (what a closing terminal does): the program and its tools ignore
  them. The real reproc resets every disposition in its children, so against
  a build with it (--real-reproc) this state is left out of the mix."""

import os
import signal
from dataclasses import dataclass

from proc_files import read_bytes

SHARE_UNUSUAL = 1 / 4
# The group's hang-ups come within the run's likely length.
MOST_HANG_UPS = 3


@dataclass(frozen=True)
class LauncherState:
    name: str
    wrapper: tuple = ()  # runs before the launcher, then execs it
    ignored: tuple = ()  # signals the run starts with ignored
    hang_ups: tuple = ()  # seconds after the start: SIGHUP to the process group

    def __str__(self):
        if not self.hang_ups:
            return self.name
        moments = ", ".join(f"{at:.3f}" for at in self.hang_ups)
        return f"{self.name} (SIGHUP to the group at {moments} s)"


PLAIN = LauncherState("plain")
SIGCHLD_IGNORED = LauncherState("SIGCHLD ignored", ("env", "--ignore-signal=CHLD"))
SIGNALS_BLOCKED = LauncherState("signals blocked",
                                ("env", "--block-signal=INT,TERM,HUP,QUIT,CHLD"))
NOHUP = "nohup"


def draw_launcher_state(rng, likely_seconds, real_reproc):
    if rng.random() >= SHARE_UNUSUAL:
        return PLAIN
    states = [SIGCHLD_IGNORED, SIGNALS_BLOCKED] + ([] if real_reproc else [NOHUP])
    state = rng.choice(states)
    if state != NOHUP:
        return state
    hang_ups = sorted(rng.uniform(0.0, likely_seconds)
                      for _ in range(rng.randint(1, MOST_HANG_UPS)))
    return LauncherState("nohup", ("nohup",), (signal.SIGHUP,), tuple(hang_ups))


def ignores_hang_ups(pid):
    """The process ignores SIGHUP: nohup has got that far (the exec into the
    launcher and the program keeps it ignored)."""
    for line in read_bytes(f"/proc/{pid}/status").decode(errors="replace").splitlines():
        if line.startswith("SigIgn:"):
            return bool(int(line.split()[1], 16) >> (signal.SIGHUP - 1) & 1)
    return False


def hang_up(group):
    """SIGHUP to the process group; it may have no member left."""
    try:
        os.killpg(group, signal.SIGHUP)
    except ProcessLookupError:
        pass
