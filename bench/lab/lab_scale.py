#!/usr/bin/env python3
"""How a lab scales on one machine: lab runs of N simulated hosts (one lab
for each N asked for) against a lab run of one host alone, side by side in
the same run (scratch labs from selftest/lab, started together, their runs
alternating), on SQLite and, asked for, on PostgreSQL (a cluster of the
benchmark's own for each lab, scratch_postgres.py), and where the master's
extra time goes, with its CPU time per host build.

    bench/lab/lab_scale.py [BUILD_DIR] [--hosts N ...] [--database sqlite|postgresql ...]
                           [--repetitions R] [--probe] [--health-checks MODE ...]
                           [--baseline LAB_DIR] [--network]

With --health-checks, each lab is measured in each MODE side by side (none,
idle, every-run): the labs check their benches at a known-good revision
(the same program): `idle` has every bench checked in the warm-up run and
none due after it, `every-run` one check before each lab build.

With --baseline LAB_DIR, each lab is measured a second time with that
lab/ (an earlier version's, which may know no health checks), in the same run.
With --network, each lab is measured a second time on a network of its own
(selftest/lab/network_lab.py: the master and each worker in a network
namespace of its own on a bridge), in the same run; the benchmark moves into
a lab's master's namespace to reach it, and back to its own for the others.
With --probe, each master of more than one host runs with master_probe/
on its PYTHONPATH: where its threads spend their time (samples) and how
many SQL statements of each kind it runs, per host build.

BUILD_DIR (default build/default) must hold a built program and
private_run_lock. Each lab run's time is the client's: from the force
request until the master's event stream (its websocket) says that the
buildset is complete, so the client costs the master nothing while a run
goes on. It is split into the phases that
Buildbot's timestamps give (whole seconds, so they are averaged over the
repetitions); the program's own time (its report's `time`) and the
master's CPU time (its event loop and its database threads) are exact.
Prints the figures and writes them as JSON to BUILD_DIR/bench/lab_scale.json.
"""

import argparse
import json
import os
import signal
import statistics
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "selftest", "lab"), os.path.join(ROOT, "selftest", "support")]

from buildset_events import BuildsetEvents  # noqa: E402
from master_api import SUCCESS  # noqa: E402
from network_lab import NetworkLab, enter_namespace, network_tools_missing  # noqa: E402
from scratch_lab import ScratchLab, SimulatedHost  # noqa: E402
from scratch_postgres import ScratchPostgres  # noqa: E402

REVISION = "bench-1"
BASELINE = " (baseline)"
NETWORK = " (network)"
PROBE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "master_probe")
TOP_PLACES = 25
TIME_LIMIT_SECONDS = 7200
# The benches' health checks (--health-checks): none; on, but none due once
# the first run has checked every bench; or one before every lab build.
HEALTH_CHECKS = {"none": "", "idle": f'health_revision = "{REVISION}"\n',
                 "every-run": f'health_revision = "{REVISION}"\nhealth_every_days = 0.00001\n'}


def scratch_lab(build_dir, hosts, first_unit, database, variant):
    lab_source, settings, lab_class = variant
    simulated = [SimulatedHost(f"bench-{hosts}-{index:02d}", tvg=first_unit + 2 * index + 1,
                               r7=first_unit + 2 * index)
                 for index in range(hosts)]
    return lab_class(lab_source, os.path.join(build_dir, "run"),
                     os.path.join(build_dir, "selftest", "support", "private_run_lock"),
                     simulated, settings, database=database)


class Namespaces:
    """Where each lab is reached: a network lab in its master's namespace,
    any other in the benchmark's own, which is kept open from the start."""

    def __init__(self):
        self.home = open(f"/proc/self/task/{threading.get_native_id()}/ns/net", "rb")

    def enter(self, lab):
        if isinstance(lab, NetworkLab):
            lab.enter()
        else:
            self.enter_home()

    def enter_home(self):
        enter_namespace(f"/proc/self/fd/{self.home.fileno()}")

    def close(self):
        self.home.close()


def master_cpu_seconds(lab):
    """CPU seconds the master has used so far: its main thread (the event
    loop) and its other threads (the database's)."""
    pid = lab.processes[0].pid
    ticks = {"main": 0, "other": 0}
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/stat", encoding="utf-8") as file:
            fields = file.read().rsplit(")", 1)[1].split()
        # After the command name: utime and stime are the 12th and 13th fields.
        ticks["main" if int(task) == pid else "other"] += int(fields[11]) + int(fields[12])
    return {name: value / os.sysconf("SC_CLK_TCK") for name, value in ticks.items()}


def timed_lab_run(lab, events, deadline):
    """Runs the lab once; returns its wall time and the builds of the run."""
    started = time.monotonic()
    bsid = lab.api.force("lab", "lab", REVISION)
    seconds = events.completed_at(bsid, deadline) - started
    [lab_build] = lab.api.builds_of(bsid)
    host_builds = lab.api.triggered_builds(lab_build["buildid"])
    bad = [name for name, build in host_builds.items() if build["results"] != SUCCESS]
    if lab_build["results"] != SUCCESS or bad:
        raise AssertionError(f"lab run did not pass ({lab_build['state_string']}): {bad}")
    return seconds, lab_build, host_builds


def program_seconds(lab, host, build):
    report = os.path.join(lab.master_dir, "results", host, str(build["number"]), "report.xml")
    return float(ElementTree.parse(report).getroot().get("time"))


def phases(lab, seconds, lab_build, host_builds, cpu_before, cpu_after):
    """Seconds of each phase of one lab run: the exact ones first, then
    those of Buildbot's whole-second times."""
    trigger = lab.api.steps(lab_build["buildid"])["run every host"]
    steps = {name: lab.api.steps(build["buildid"]) for name, build in host_builds.items()}
    program = max(program_seconds(lab, name, build) for name, build in host_builds.items())
    master_cpu = sum(cpu_after[thread] - cpu_before[thread] for thread in cpu_after)
    figures = {
        "program's own time (longest host)": program,
        "lab run beyond that program time": seconds - program,
        "master CPU per host build": master_cpu / len(host_builds),
        "master CPU, main thread (event loop)": cpu_after["main"] - cpu_before["main"],
        "master CPU, other threads (database)": cpu_after["other"] - cpu_before["other"],
        "lab build start to trigger": trigger["started_at"] - lab_build["started_at"],
        "trigger to last host build start": max(
            build["started_at"] for build in host_builds.values()) - trigger["started_at"],
        "last host build end to lab build end": lab_build["complete_at"] - max(
            build["complete_at"] for build in host_builds.values()),
    }
    for step in next(iter(steps.values())):
        figures[f"host step '{step}' (longest host)"] = max(
            item[step]["complete_at"] - item[step]["started_at"] for item in steps.values())
    return figures


def probe(lab, build_dir, name):
    os.makedirs(os.path.join(build_dir, "bench"), exist_ok=True)
    lab.master_python_path = [PROBE_DIR]
    lab.master_environment = {"LAB_MASTER_PROBE": os.path.join(
        build_dir, "bench", f"lab_probe-{name.replace(' ', '-')}.json")}


def probe_report(lab, name, runs):
    """Prints where the master's threads worked and its statements per host build."""
    with open(lab.master_environment["LAB_MASTER_PROBE"], encoding="utf-8") as file:
        found = json.load(file)
    builds = runs * len(lab.hosts)
    seconds = found["interval_seconds"]
    print(f"\n{name}: where the master worked ({builds} host builds; seconds per host build)")
    for kind, samples in found["samples"].items():
        print(f"  {kind} thread(s): {sum(samples.values()) * seconds / builds:.3f} s")
        for place, count in sorted(samples.items(), key=lambda item: -item[1])[:TOP_PLACES]:
            print(f"    {count * seconds / builds:8.4f}  {place}")
    statements = found["statements"]
    print(f"  SQL statements per host build: {sum(statements.values()) / builds:.1f}")
    for kind, count in sorted(statements.items(), key=lambda item: -item[1])[:TOP_PLACES]:
        print(f"    {count / builds:8.2f}  {kind}")
    print("  who asked for them (statements, database threads' CPU ms per host build):")
    askers = found["asker_statements"]
    for asker, count in sorted(askers.items(), key=lambda item: -item[1])[:TOP_PLACES]:
        milliseconds = found["asker_seconds"].get(asker, 0) * 1000
        print(f"    {count / builds:8.2f} {milliseconds / builds:7.2f}  {asker}")
    print("  the event loop's samples by who it worked for (s per host build):")
    for asker, count in sorted(found["main_askers"].items(),
                               key=lambda item: -item[1])[:TOP_PLACES]:
        print(f"    {count * seconds / builds:8.4f}  {asker}")
    return found


def measure(labs, events, namespaces, repetitions, deadline):
    samples = {name: {"seconds": [], "phases": []} for name in labs}
    for repetition in range(repetitions):
        order = list(labs) if repetition % 2 == 0 else list(reversed(labs))
        for name in order:
            namespaces.enter(labs[name])
            cpu_before = master_cpu_seconds(labs[name])
            seconds, lab_build, host_builds = timed_lab_run(labs[name], events[name], deadline)
            cpu_after = master_cpu_seconds(labs[name])
            samples[name]["seconds"].append(seconds)
            samples[name]["phases"].append(
                phases(labs[name], seconds, lab_build, host_builds, cpu_before, cpu_after))
            print(f"  {name}: {seconds:.2f} s", flush=True)
    return samples


def summed_up(samples):
    result = {}
    for name, items in samples.items():
        result[name] = {
            "median_seconds": statistics.median(items["seconds"]),
            "seconds": items["seconds"],
            "mean_phases": {phase: statistics.mean(item[phase] for item in items["phases"])
                            for phase in items["phases"][0]},
        }
    return result


def report(figures, bases):
    """Prints each lab's median beside the one host's of the same variant and
    database (`bases`: the one host's lab of each other lab), and the phases
    side by side; returns the ratios."""
    ratios = {}
    for name, base in bases.items():
        ratios[name] = figures[name]["median_seconds"] / figures[base]["median_seconds"]
        print(f"lab run of {name}: {figures[name]['median_seconds']:.2f} s, of {base}: "
              f"{figures[base]['median_seconds']:.2f} s (medians): {ratios[name]:.2f}x")
    columns = list(figures)
    width = 2 + max(len(name) for name in columns)
    print(f"\n{'phase (mean seconds)':<45}" + "".join(f"{name:>{width}}" for name in columns))
    for phase in figures[columns[0]]["mean_phases"]:
        print(f"{phase:<45}" + "".join(f"{figures[name]['mean_phases'][phase]:>{width}.2f}"
                                        for name in columns))
    return ratios


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--hosts", type=int, nargs="+", default=[10])
    parser.add_argument("--database", choices=("sqlite", "postgresql"), nargs="+",
                        default=["sqlite"])
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--probe", action="store_true")
    parser.add_argument("--health-checks", choices=tuple(HEALTH_CHECKS), nargs="+",
                        default=["none"])
    parser.add_argument("--baseline", metavar="LAB_DIR",
                        help="also labs of another version's lab/ (e.g. an earlier commit's)")
    parser.add_argument("--network", action="store_true",
                        help="also labs on a network of namespaces")
    options = parser.parse_args(argv[1:])
    if options.network and (missing := network_tools_missing()):
        parser.error(f"--network: {missing}")
    build_dir = os.path.abspath(options.build_dir)
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("stopped by SIGTERM"))
    one = "1 host"
    sizes = [1] + [count for count in options.hosts if count != 1]
    clusters, labs = [], {}
    variants = {(f" (health checks {mode})" if mode != "none" else ""):
                (os.path.join(ROOT, "lab"), HEALTH_CHECKS[mode], ScratchLab)
                for mode in options.health_checks}
    if options.baseline:
        variants[BASELINE] = (os.path.abspath(options.baseline), "", ScratchLab)
    if options.network:
        variants[NETWORK] = (os.path.join(ROOT, "lab"), "", NetworkLab)
    bases = {}
    for database in options.database:
        for variant in variants:
            for count in sizes:
                url = None
                if database == "postgresql":
                    clusters.append(ScratchPostgres())
                    url = clusters[-1].url
                name = f"{count} host{'s' * (count > 1)}{variant} {database}"
                labs[name] = scratch_lab(build_dir, count, 100 + 1000 * len(labs), url,
                                         variants[variant])
                if count > 1:
                    bases[name] = f"{one}{variant} {database}"
                if options.probe and count > 1:
                    probe(labs[name], build_dir, name)
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    events = {}
    namespaces = Namespaces()
    try:
        for cluster in clusters:
            cluster.start()
        for name, lab in labs.items():
            # A network lab makes its namespaces and enters its master's itself.
            namespaces.enter_home()
            lab.start(REVISION, deadline)
            events[name] = BuildsetEvents(lab.web_port)
        # A first run of each warms the master's database and the workers' directories.
        for name, lab in labs.items():
            namespaces.enter(lab)
            timed_lab_run(lab, events[name], deadline)
        figures = summed_up(measure(labs, events, namespaces, options.repetitions, deadline))
    finally:
        for stream in events.values():
            stream.close()
        left = [item for lab in labs.values() for item in lab.close()]
        for cluster in clusters:
            cluster.close()
        namespaces.close()
    if left:
        print(f"had to kill: {left}", file=sys.stderr)
    figures["ratios"] = report(figures, bases)
    if options.probe:
        figures["probes"] = {name: probe_report(lab, name, options.repetitions + 1)
                             for name, lab in labs.items() if lab.master_environment}
    os.makedirs(os.path.join(build_dir, "bench"), exist_ok=True)
    with open(os.path.join(build_dir, "bench", "lab_scale.json"), "w", encoding="utf-8") as file:
        json.dump(figures, file, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
