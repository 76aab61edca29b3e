#!/usr/bin/env python3
"""How a lab scales on one machine: a lab run of 10 simulated hosts against
a lab run of one host alone, side by side in the same run (two scratch labs
from selftest/lab, started together, their runs alternating), and where the
master's extra time goes.

    bench/lab/lab_scale.py [BUILD_DIR] [--hosts N] [--repetitions R]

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
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "selftest", "lab"), os.path.join(ROOT, "selftest", "support")]

from buildset_events import BuildsetEvents  # noqa: E402
from master_api import SUCCESS  # noqa: E402
from scratch_lab import ScratchLab, SimulatedHost  # noqa: E402

REVISION = "bench-1"
TIME_LIMIT_SECONDS = 1800


def scratch_lab(build_dir, hosts, first_unit):
    simulated = [SimulatedHost(f"bench-{hosts}-{index:02d}", tvg=first_unit + 2 * index + 1,
                               r7=first_unit + 2 * index)
                 for index in range(hosts)]
    return ScratchLab(os.path.join(ROOT, "lab"), os.path.join(build_dir, "run"),
                      os.path.join(build_dir, "selftest", "support", "private_run_lock"),
                      simulated)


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
    figures = {
        "program's own time (longest host)": program,
        "lab run beyond that program time": seconds - program,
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


def measure(labs, events, repetitions, deadline):
    samples = {name: {"seconds": [], "phases": []} for name in labs}
    for repetition in range(repetitions):
        order = list(labs) if repetition % 2 == 0 else list(reversed(labs))
        for name in order:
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


def report(figures, many, one):
    ratio = figures[many]["median_seconds"] / figures[one]["median_seconds"]
    print(f"\nlab run of {many}: {figures[many]['median_seconds']:.2f} s, of {one}: "
          f"{figures[one]['median_seconds']:.2f} s (medians): {ratio:.2f}x (goal <= 1.25x)")
    print(f"\n{'phase (mean seconds)':<50} {one:>10} {many:>10}")
    for phase, value in figures[one]["mean_phases"].items():
        print(f"{phase:<50} {value:>10.2f} {figures[many]['mean_phases'][phase]:>10.2f}")
    return ratio


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--hosts", type=int, default=10)
    parser.add_argument("--repetitions", type=int, default=5)
    options = parser.parse_args(argv[1:])
    build_dir = os.path.abspath(options.build_dir)
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("stopped by SIGTERM"))
    many, one = f"{options.hosts} hosts", "1 host"
    labs = {one: scratch_lab(build_dir, 1, 100), many: scratch_lab(build_dir, options.hosts, 200)}
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    events = {}
    try:
        for name, lab in labs.items():
            lab.start(REVISION, deadline)
            events[name] = BuildsetEvents(lab.web_port)
        # A first run of each warms the master's database and the workers' directories.
        for name, lab in labs.items():
            timed_lab_run(lab, events[name], deadline)
        figures = summed_up(measure(labs, events, options.repetitions, deadline))
    finally:
        for stream in events.values():
            stream.close()
        left = [item for lab in labs.values() for item in lab.close()]
    if left:
        print(f"had to kill: {left}", file=sys.stderr)
    figures["ratio"] = report(figures, many, one)
    os.makedirs(os.path.join(build_dir, "bench"), exist_ok=True)
    with open(os.path.join(build_dir, "bench", "lab_scale.json"), "w", encoding="utf-8") as file:
        json.dump(figures, file, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
