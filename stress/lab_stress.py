#!/usr/bin/env python3
"""A stress run of the lab (lab/): 30 lab runs of 4 simulated hosts on
127.0.0.1 (a scratch lab of selftest/lab) with health checks at a known-good
revision, one failed build rerun, and two healthy hosts needed. For each
run a fault of the revision is drawn (none, a regression on every host, a
regression on one host, a failure on one host's first attempt only), and a
fault for each host in service: a bench fault that stays until the script
repairs the bench (its cable unplugged, its grabber dying), its worker
killed during the capture (and started again at once), its build stopped
through the REST API during the capture, or nothing. A bench that turned
bad is repaired and said `good` (logged in) one to three runs later; now and
then a healthy one goes into maintenance for a run or two. The script knows
the truth: each host's row (its health and its answer) and the verdict
about the revision must be what it did; the run is right when all are.

With --network (as root) the lab runs on network namespaces
(selftest/lab/network_lab.py), its last host behind a 300 +- 100 ms link,
and two more host faults are drawn: a 10 s partition during the capture (the
host must pass) and one past the wait limit (it must be `unreachable`).

    python3 stress/lab_stress.py [BUILD_DIR] [--runs N] [--seed S] [--network]

BUILD_DIR (default build/default) must hold the built program and
private_run_lock. Exits 0 when every lab run's summary is right.
"""

import argparse
import os
import random
import re
import signal
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "selftest", "lab"), os.path.join(ROOT, "selftest", "support")]

from lab_health_selftest import (FAILS_EVERYWHERE, FAILS_ON, FAILS_ONCE_ON,  # noqa: E402
                                 publish_wrapper)
from lab_network_selftest import partition_during_capture  # noqa: E402
from lab_selftest import TESTS, summary_of, summary_rows  # noqa: E402
from master_api import SUCCESS, wait_until  # noqa: E402
from processes import running_from  # noqa: E402
from network_lab import NetworkLab  # noqa: E402
from scratch_lab import PROGRAM, ScratchLab, SimulatedHost  # noqa: E402

REVISION = "stress-1"
KNOWN_GOOD = "stress-known-good"
SECONDS_PER_LAB_RUN = 300
HEALTH_SETTINGS = f'health_revision = "{KNOWN_GOOD}"\nrerun_failures = 1\nmin_healthy_hosts = 2\n'
BENCH_FAULTS = ("cable unplugged", "grabber dying")
DURING_CAPTURE = ("worker killed", "stop from the API")
FAULTS = BENCH_FAULTS + DURING_CAPTURE + ("nothing",)
REVISION_FAULTS = ("none", "none", "none", "regression everywhere", "regression on one host",
                   "flaky on one host")
PARTITIONS = {"short partition": 10, "partition past the limit": 75}
# The namespaced lab's limits: a partition past 30 s of silence is unreachable.
NETWORK_SETTINGS = "host_wait_minutes = 1\nhost_silence_seconds = 30\n"
MAINTENANCE_CHANCE = 0.1
FAILED = re.escape(", ".join(TESTS))
# What each host's answer must be: the outcome it counts as, and its row's verdict.
EXPECTED = {
    "nothing": ("passed", r"success"),
    "bench fault": ("bench fault", rf"bench fault: failure: {FAILED}; health check #\d+ at "
                                   rf"revision {KNOWN_GOOD} failed too \({FAILED}\)"),
    "regression": ("regression", rf"regression: failure: {FAILED}; health check #\d+ at "
                                 rf"revision {KNOWN_GOOD} passed"),
    "flaky": ("flaky", rf"flaky: build #\d+ failed \({FAILED}\), its rerun #\d+ passed"),
    "stop from the API": ("no answer", r"cancelled"),
    "worker killed": ("no answer", r"lost: the worker went away during build #\d+; "
                                   r"retried as build #\d+: success"),
    "short partition": ("passed", r"success"),
    "partition past the limit": ("no answer", r"unreachable: no word from the host since .*"),
    "bad": ("out of service", r"not run: bad since .*"),
    "maintenance": ("out of service", r"not run: maintenance since .* by lab-admin: stress"),
}
# How the verdict names the hosts of each outcome, in its order.
PHRASES = (("regression", "regression on "), ("bench fault", "bench fault on "),
           ("flaky", "flaky on "), ("passed", "passed on "), ("no answer", "no answer from "),
           ("out of service", "out of service: "))
HEALTHY = ("passed", "flaky", "regression")
MIN_HEALTHY_HOSTS = 2
# A dying grabber: every capture on the host fails, health checks too.
GRABBER_DYING = "grab:exit=1"


def apply_bench_fault(lab, host, fault):
    if fault == "cable unplugged":
        host.describe_boards(wired=False)
    else:
        restart_worker(lab, host, GRABBER_DYING)


def repair_bench(lab, host, fault):
    if fault == "cable unplugged":
        host.describe_boards()
    else:
        restart_worker(lab, host, "")


def restart_worker(lab, host, fault):
    """The host's worker with the simulated tools' `fault` from now on."""
    lab.kill_worker(host)
    host.fault = fault
    lab.start_worker(host)


def capturing(host, grabs_before):
    return sum(argv[0] == "./grab" for argv in host.journal()) > grabs_before[host.name]


def act_during_capture(lab, lab_bsid, actions, deadline):
    """Kills the worker or stops the build of each host in `actions` once its
    capture has started."""
    grabs_before = {host.name: sum(argv[0] == "./grab" for argv in host.journal())
                    for host, _ in actions}
    pending = list(actions)
    while pending:
        for host, fault in [item for item in pending if capturing(item[0], grabs_before)]:
            pending.remove((host, fault))
            if fault == "worker killed":
                lab.kill_worker(host)
                lab.start_worker(host)
            else:
                [lab_build] = lab.api.builds_of(lab_bsid)
                lab.api.stop(lab.api.triggered_builds(lab_build["buildid"])[host.name]["buildid"])
        if time.monotonic() > deadline:
            raise AssertionError(f"no capture started on {[host.name for host, _ in pending]}")
        time.sleep(0.1)


class Bench:
    """What the script did to one host, and so what the lab must say of it."""

    def __init__(self, host):
        self.host = host
        self.fault = "nothing"      # a bench fault stays until the bench is repaired
        self.out = None             # "bad" or "maintenance", or None: in service
        self.back_at = None         # the lab run before which it is repaired or back

    def in_service(self):
        return self.out is None


def prepare_benches(lab, benches, number, draw):
    """Before lab run `number`: repairs the benches due and says they are
    good, and puts one healthy bench into maintenance now and then."""
    for bench in benches:
        if bench.back_at == number:
            if bench.fault in BENCH_FAULTS:
                repair_bench(lab, bench.host, bench.fault)
            set_health(lab, bench.host, "good", "stress: repaired")
            bench.fault, bench.out, bench.back_at = "nothing", None, None
    healthy = [bench for bench in benches if bench.in_service()]
    if number > 1 and len(healthy) > 1 and draw.random() < MAINTENANCE_CHANCE:
        bench = draw.choice(healthy)
        set_health(lab, bench.host, "maintenance", "stress")
        bench.out, bench.back_at = "maintenance", number + draw.randint(1, 2)


def set_health(lab, host, state, reason):
    status, answer = lab.api.set_health(host.name, state, reason)
    if status != 200:
        raise AssertionError(f"set {host.name} {state}: HTTP {status}: {answer}")
    [build] = lab.api.wait_for_buildset(answer["result"][0],
                                        time.monotonic() + SECONDS_PER_LAB_RUN)
    if build["results"] != SUCCESS:
        raise AssertionError(f"set {host.name} {state}: {build['state_string']}")


def draw_faults(lab, benches, number, revision_fault, target, host_faults, draw):
    """Each bench in service gets a fault; a bench whose build fails at once
    (the revision's fault) has no capture to act on, so it gets a bench fault
    or nothing."""
    for bench in benches:
        if not bench.in_service():
            continue
        fails = revision_fault == "regression everywhere" or bench is target
        choices = BENCH_FAULTS + ("nothing",) if fails else host_faults
        bench.fault = "nothing" if number == 1 else draw.choice(choices)
        if bench.fault in BENCH_FAULTS:
            apply_bench_fault(lab, bench.host, bench.fault)


def expected_answer(bench, revision_fault, target):
    """(outcome, row verdict pattern) of a bench in this lab run."""
    if not bench.in_service():
        return EXPECTED[bench.out]
    if bench.fault in BENCH_FAULTS:
        return EXPECTED["bench fault"]
    if revision_fault == "regression everywhere" or (
            bench is target and revision_fault == "regression on one host"):
        return EXPECTED["regression"]
    if bench is target and revision_fault == "flaky on one host":
        return EXPECTED["flaky"]
    return EXPECTED[bench.fault]


def expected_verdict(revision, outcomes):
    """The verdict's first line from the truth: {host: outcome}."""
    named = {kind: [host for host, outcome in outcomes.items() if outcome == kind]
             for kind, _ in PHRASES}
    healthy = [host for host, outcome in outcomes.items() if outcome in HEALTHY]
    if len(healthy) < MIN_HEALTHY_HOSTS:
        first = f"inconclusive: {len(healthy)} healthy host{'' if len(healthy) == 1 else 's'} " \
                f"answered, {MIN_HEALTHY_HOSTS} needed"
    elif named["regression"] == healthy:
        first = "regression on every healthy host: " + ", ".join(healthy)
    elif not (named["regression"] or named["bench fault"] or named["flaky"]):
        first = "passed on every healthy host: " + ", ".join(healthy)
    else:
        first = next(prefix + ", ".join(named[kind]) for kind, prefix in PHRASES if named[kind])
    rest = [prefix + ", ".join(named[kind]) for kind, prefix in PHRASES
            if named[kind] and not first.startswith(prefix)]
    return f"revision {revision}: " + "; ".join([first] + rest)


def revision_of(lab, revision_fault, target, number):
    """The revision a lab run tests: the published program, or a wrapper of it
    with the revision's fault."""
    if revision_fault == "none":
        return REVISION
    if revision_fault == "regression everywhere":
        revision = "stress-regression"
        publish_wrapper(lab, revision, FAILS_EVERYWHERE)
    elif revision_fault == "regression on one host":
        revision = f"stress-regression-on-{target.host.name}"
        publish_wrapper(lab, revision, FAILS_ON, host=target.host.name)
    else:
        revision = f"stress-flaky-{number}"
        publish_wrapper(lab, revision, FAILS_ONCE_ON, host=target.host.name,
                        marker=f"flaked-{number}")
    return revision


def lab_run(lab, benches, number, host_faults, draw):
    """One lab run with faults drawn; returns what of its summary is wrong
    (empty when all is right) and a description of what was done."""
    deadline = time.monotonic() + SECONDS_PER_LAB_RUN
    prepare_benches(lab, benches, number, draw)
    revision_fault = "none" if number == 1 else draw.choice(REVISION_FAULTS)
    in_service = [bench for bench in benches if bench.in_service()]
    target = draw.choice(in_service) if revision_fault.endswith("one host") and in_service \
        else None
    if revision_fault.endswith("one host") and target is None:
        revision_fault = "none"
    draw_faults(lab, benches, number, revision_fault, target, host_faults, draw)
    wait_until(lambda: all_workers_back(lab), deadline, "every worker to be connected")
    revision = revision_of(lab, revision_fault, target, number)
    expected = {bench.host.name: expected_answer(bench, revision_fault, target)
                for bench in benches}
    summary = run_with_faults(lab, revision, [(bench.host, bench.fault) for bench in in_service],
                              deadline)
    rows = summary_rows(summary)
    wrong = {name: rows.get(name, ("", "", ""))[2] for name, (_, pattern) in expected.items()
             if not re.fullmatch(pattern, rows.get(name, ("", "", ""))[2])}
    verdict = expected_verdict(revision, {name: outcome for name, (outcome, _) in expected.items()})
    if summary.splitlines()[0] != verdict:
        wrong["verdict"] = f"{summary.splitlines()[0]!r}, not {verdict!r}"
    done = (f"revision: {revision_fault}" + (f" on {target.host.name}" if target else "") + "; "
            + ", ".join(f"{bench.host.name}: {bench.fault if bench.in_service() else bench.out}"
                        for bench in benches))
    for bench in benches:
        if bench.in_service() and bench.fault in BENCH_FAULTS:
            bench.out, bench.back_at = "bad", number + draw.randint(1, 3)
    return wrong, done


def run_with_faults(lab, revision, faults, deadline):
    """A lab run of `revision` with the faults that act during a capture;
    its summary."""
    cuts = []
    try:
        bsid = lab.api.force("lab", "lab", revision)
        cuts = [partition_during_capture(lab, host, PARTITIONS[fault], deadline)
                for host, fault in faults if fault in PARTITIONS]
        act_during_capture(lab, bsid, [(host, fault) for host, fault in faults
                                       if fault in DURING_CAPTURE], deadline)
        [lab_build] = lab.api.wait_for_buildset(bsid, deadline)
    finally:
        for cut in cuts:
            cut.join()
    return summary_of(lab, lab_build)


def all_workers_back(lab):
    workers = lab.api.get("workers")["workers"]
    connected = {item["name"] for item in workers if item["connected_to"]}
    return connected >= {host.name for host in lab.hosts}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--network", action="store_true")
    options = parser.parse_args(argv[1:])
    build_dir = os.path.abspath(options.build_dir)
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("stopped by SIGTERM"))
    draw = random.Random(options.seed)
    hosts = [SimulatedHost(f"stress-host-{index}", tvg=10 * index + 1, r7=10 * index)
             for index in range(1, 5)]
    sources = (os.path.join(ROOT, "lab"), os.path.join(build_dir, "run"),
               os.path.join(build_dir, "selftest", "support", "private_run_lock"), hosts)
    host_faults = FAULTS + (tuple(PARTITIONS) if options.network else ())
    lab = (NetworkLab(*sources, NETWORK_SETTINGS + HEALTH_SETTINGS, delayed=[hosts[-1].name])
           if options.network else ScratchLab(*sources, HEALTH_SETTINGS))
    benches = [Bench(host) for host in hosts]
    print(f"seed {options.seed}", flush=True)
    right, started = 0, time.monotonic()
    try:
        lab.start(KNOWN_GOOD, time.monotonic() + SECONDS_PER_LAB_RUN)
        lab.publish(REVISION, os.path.join(lab.run_dir, PROGRAM))
        for number in range(1, options.runs + 1):
            wait_until(lambda: all_workers_back(lab), time.monotonic() + SECONDS_PER_LAB_RUN,
                       "every worker to be connected")
            wrong, done = lab_run(lab, benches, number, host_faults, draw)
            right += not wrong
            print(f"lab run {number}: {'right' if not wrong else f'WRONG {wrong}'} ({done})",
                  flush=True)
    except AssertionError as error:
        print(f"FAIL: {error}\n--- master log, last lines:\n{lab.master_log_tail()}",
              file=sys.stderr)
    finally:
        killed = lab.close()
    left = running_from(lab.root) + (lab.leftover_namespaces() if options.network else [])
    print(f"{right} of {options.runs} lab runs right in {time.monotonic() - started:.0f} s"
          + (f"; had to kill {killed}" if killed else "") + (f"; left {left}" if left else ""))
    return 0 if right == options.runs and not killed and not left else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
