"""The build of one lab host, in one step (program_run.py): fetch the
program, run it in the host's tool directory, bring its report and run logs
to the master, record the results.

Everything a build leaves on the host is in the builder's `build/run/`
directory (the program, the report, the run logs, and googletest's temporary
directory through TEST_TMPDIR). Every build empties it first, whatever
happens next, and the results are taken only from a build whose program
started, so a build never shows what an earlier one left; the last build's
files stay there for a look."""

from buildbot.plugins import util

from .program_command import program_command
from .program_run import RunProgram

RUN = "run"
# The program ends within 3.5 s of SIGTERM, after stopping its tools and
# writing its report; only then would it be killed.
TERMINATION_GRACE_SECONDS = 10
# Each block of a transfer is a round trip between master and worker
# (Buildbot's default is 16 KiB); Twisted's PB refuses a message of more
# than 640 KiB.
TRANSFER_BLOCK_BYTES = 256 * 1024


def host_build_factory(host, store, result_files):
    run_dir = util.Interpolate(f"%(prop:builddir)s/build/{RUN}")
    factory = util.BuildFactory()
    factory.addStep(RunProgram(
        store, result_files, RUN, host.tool_dir, TRANSFER_BLOCK_BYTES,
        command=program_command(run_dir),
        # The program looks for the board library beside itself first; here
        # that is the run directory, so the maker's library in the tool
        # directory comes next.
        env={"LD_LIBRARY_PATH": host.tool_dir,
             "TEST_TMPDIR": util.Interpolate("%(kw:run)s/tmp/", run=run_dir)},
        # The worker's environment may hold secrets; it stays out of the log.
        logEnviron=False,
        usePTY=False,
        sigtermTime=TERMINATION_GRACE_SECONDS,
        interruptSignal="KILL"))
    return factory
