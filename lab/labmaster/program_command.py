"""The command line of a host build's "run program" step. Run in the tool
directory, it first writes the sha256 of each board tool and the board
library beside the run logs (the bench's inventory; a missing file is named
there), then runs the program in its place with SIGTERM as its parent-death
signal: a worker that dies mid-run (a crash, a kill) leaves no program
behind; the program stops its tools and writes its report, which the next
build on that host brings to the master."""

from buildbot.plugins import util

from .bench_identity import HASH_FILE, TOOLS
from .master_files import PROGRAM

# $1: the run directory; the rest: the program's arguments.
_SCRIPT = (f'sha256sum {" ".join(TOOLS)} >"$1/logs/{HASH_FILE}" 2>&1; shift; '
           'exec setpriv --pdeathsig TERM -- "$@"')


def program_command(run_dir):
    """`run_dir`: the run directory on the worker (an Interpolate)."""
    return ["sh", "-c", _SCRIPT, "sh", run_dir,
            util.Interpolate("%(kw:run)s/" + PROGRAM, run=run_dir),
            util.Interpolate("--gtest_output=xml:%(kw:run)s/report.xml", run=run_dir),
            util.Interpolate("--logfile_path=%(kw:run)s/logs", run=run_dir)]
