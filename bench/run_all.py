#!/usr/bin/env python3
"""Builds the benchmarks, runs each once with JSON output and rewrites the
figures under its heading in bench/README.md with the ratios they give.

    bench/run_all.py [BUILD_DIR]      (default: build/default)

A build directory that has not been configured yet is configured with the
default preset's settings (RelWithDebInfo, warnings as errors). The spawn
benchmark runs a second time, built against the real reproc in
build/system-reproc (configured with its preset when new).
"""
import datetime
import json
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "bench" / "README.md"
FIGURES_HEADING = "## Figures"
TARGETS = ["bench_spawn", "capture_benchmark", "bench_stream", "bench_program"]
SYSTEM_REPROC_BUILD = ROOT / "build" / "system-reproc"

# Repeated and interleaved, so that a benchmark and its baseline see the same
# machine; each binary fixes the repetitions of its slow cases itself.
REPEATED = ["--benchmark_repetitions=5",
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_report_aggregates_only=true"]
RUNS = {
    "bench_spawn": "bench/spawn/bench_spawn",
    "capture_benchmark": "bench/capture/capture_benchmark",
    "bench_stream": "bench/stream/bench_stream",
    "bench_program": "bench/program/bench_program",
}
ARGUMENTS = {
    "bench_spawn": REPEATED,
    "capture_benchmark": ["--benchmark_repetitions=3",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true"],
    # Many short repetitions: a stop is ~150 µs and easily disturbed by load.
    "bench_stream": ["--benchmark_repetitions=15", "--benchmark_min_time=0.1",
                     "--benchmark_enable_random_interleaving=true",
                     "--benchmark_report_aggregates_only=true"],
    "bench_program": ["--benchmark_enable_random_interleaving=true",
                      "--benchmark_report_aggregates_only=true"],
}

SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Name parts that the library adds to a benchmark's own name and arguments.
MODIFIER = re.compile(r"^(manual_time|real_time|iterations:\d+|repeats:\d+)$")


def build(build_dir, targets):
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON"], check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "-j", "8", "--target", *targets],
                   check=True)


def build_against_real_reproc():
    if not (SYSTEM_REPROC_BUILD / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "--preset", "system-reproc"], cwd=ROOT, check=True)
    build(SYSTEM_REPROC_BUILD, ["bench_spawn"])


def build_type(build_dir):
    cache = (build_dir / "CMakeCache.txt").read_text()
    found = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.MULTILINE)
    return found.group(1) if found else "unknown"


def run_benchmark(build_dir, target):
    binary = build_dir / RUNS[target]
    print(f"running {binary.name} ...", file=sys.stderr, flush=True)
    result = subprocess.run([str(binary), "--benchmark_format=json", *ARGUMENTS[target]],
                            check=True, stdout=subprocess.PIPE, text=True)
    # The raw report stays in the build directory for a closer look.
    (build_dir / "bench" / f"{target}.json").write_text(result.stdout)
    return Results(json.loads(result.stdout)["benchmarks"])


class Results:
    """One binary's report, looked up by benchmark name and arguments."""

    def __init__(self, entries):
        self.entries = entries

    def get(self, name):
        """The median of the repetitions, or the only run when not repeated."""
        runs = [e for e in self.entries if self.key(e) == name]
        medians = [e for e in runs if e.get("aggregate_name") == "median"]
        if medians:
            return medians[0]
        if len(runs) != 1:
            raise KeyError(f"no single result for {name}")
        return runs[0]

    def seconds(self, name):
        entry = self.get(name)
        return entry["real_time"] * SECONDS_PER_UNIT[entry["time_unit"]]

    @staticmethod
    def key(entry):
        parts = entry["run_name"].split("/")
        return "/".join(p for p in parts if not MODIFIER.match(p))


def verdict(value, limit):
    return "met" if value <= limit else "**missed**"


def spawn_rows(library, results):
    rows = []
    for nofile in (1024, 20000):
        ours = results.seconds(f"ReprocRunEx/{nofile}")
        bare = results.seconds(f"BarePosixSpawn/{nofile}")
        limit = results.get(f"ReprocRunEx/{nofile}")["nofile"]
        ratio = ours / bare
        goal = ("≤ 1.15×", verdict(ratio, 1.15)) if library == "ours" else ("", "")
        rows.append((f"spawn cost, {library}: `reproc_run_ex` ÷ bare posix_spawn + waitpid "
                     f"(/bin/true, RLIMIT_NOFILE {limit:.0f})",
                     f"{ratio:.2f}× ({ours * 1e6:.0f} µs ÷ {bare * 1e6:.0f} µs)", *goal))
    return rows


def capture_rows(results):
    run64 = results.seconds("BM_RunCommand/64")
    run256 = results.seconds("BM_RunCommand/256")
    copy64 = results.seconds("BM_PipeToFile/64")
    cat64 = results.seconds("BM_CatCopy/64")
    rows = [("capture: `RunCommand` ÷ pipe-to-file in 4096-byte chunks at 64 MiB",
             f"{run64 / copy64:.2f}× ({run64 * 1e3:.0f} ms ÷ {copy64 * 1e3:.0f} ms)", "≤ 3×",
             verdict(run64 / copy64, 3.0)),
            ("capture: `RunCommand` ÷ a `cat` copy (128 KiB chunks) at 64 MiB",
             f"{run64 / cat64:.2f}× ({run64 * 1e3:.0f} ms ÷ {cat64 * 1e3:.0f} ms)", "≤ 2.5×",
             verdict(run64 / cat64, 2.5)),
            ("capture scaling: time(256 MiB) ÷ time(64 MiB)",
             f"{run256 / run64:.2f} ({run256 * 1e3:.0f} ms ÷ {run64 * 1e3:.0f} ms)", "≤ 4.5",
             verdict(run256 / run64, 4.5))]
    for size in (16, 64, 256):
        peak = results.get(f"BM_RunCommandPeakMemory/{size}")
        share = peak["peak_MiB"] / peak["limit_MiB"]
        rows.append((f"capture peak memory at {size} MiB ÷ (1.3 × output + 20 MiB)",
                     f"{share:.2f} ({peak['peak_MiB']:.0f} MiB, "
                     f"{peak['peak_MiB'] / peak['output_MiB']:.2f}× the output)",
                     "≤ 1", verdict(share, 1.0)))
    return rows


def stream_rows(results):
    ours = results.seconds("StreamStop/prompt")
    bare = results.seconds("BareStop/prompt_kill_waitpid")
    timed_wait = results.seconds("BareStop/prompt_pidfd_poll_waitpid")
    ignoring = results.get("StreamStop/ignoring_term")
    floor = results.get("BareStop/ignoring_term_grace_wait")
    cpu = ignoring["stop_cpu_ms"]
    return [("stream stop: `ImageStreamStop` ÷ bare kill + waitpid (prompt player)",
             f"{ours / bare:.2f}× ({ours * 1e6:.0f} µs ÷ {bare * 1e6:.0f} µs)", "≤ 1.15×",
             verdict(ours / bare, 1.15)),
            ("stream stop: `ImageStreamStop` ÷ bare kill + poll on a pidfd + waitpid "
             "(the least a stop with a time limit needs)",
             f"{ours / timed_wait:.2f}× ({ours * 1e6:.0f} µs ÷ {timed_wait * 1e6:.0f} µs)", "",
             ""),
            ("stream stop: CPU time during the 3000 ms wait (player ignores SIGTERM)",
             f"{cpu:.3f} ms (worst stop {ignoring['stop_cpu_worst_ms']:.3f} ms; bare pidfd "
             f"wait {floor['stop_cpu_ms']:.3f} ms; the stop took "
             f"{results.seconds('StreamStop/ignoring_term'):.3f} s)",
             "< 1 ms", verdict(cpu, 1.0))]


def program_rows(results):
    program = results.seconds("WholeProgram")
    budget = results.seconds("SimulatorBudget")
    share = (program - budget) / program
    parts = results.get("SimulatorBudget")
    names = ["fwinfo", "mkframes", "tvgconf", "grabconf", "grab", "player_stop"]
    listed = ", ".join(f"{n} {parts[n + '_s'] * 1e3:.0f} ms" for n in names)
    return [("whole program: harness share = (program − simulator budget) ÷ program",
             f"{share * 100:.1f} % (program {program:.3f} s, budget {budget:.3f} s)",
             "< 5 %", verdict(share, 0.05)),
            ("whole program: the budget's parts (medians over the budget runs)",
             f"{listed}; the grabs hold 2 × 201 frames at 85 Hz = "
             f"{parts['frames_s']:.3f} s", "", "")]


def figures_under_heading(build_dir, load, rows):
    lines = [FIGURES_HEADING, "",
             f"Produced by `bench/run_all.py` on {datetime.datetime.now():%Y-%m-%d %H:%M}, "
             f"{len(os.sched_getaffinity(0))} cores (nproc), "
             f"load average {load:.1f} at the start, build type {build_type(build_dir)}. "
             "Medians of interleaved repetitions.", "",
             "| figure | measured | goal | verdict |", "| --- | --- | --- | --- |"]
    lines += [f"| {figure} | {measured} | {goal} | {met} |" for figure, measured, goal, met in rows]
    return "\n".join(lines) + "\n"


def rewrite_readme(figures):
    text = README.read_text()
    head = text.split(FIGURES_HEADING, 1)[0].rstrip("\n")
    README.write_text(f"{head}\n\n{figures}")


def main():
    build_dir = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default").resolve()
    build(build_dir, TARGETS)
    build_against_real_reproc()
    load = os.getloadavg()[0]
    rows = spawn_rows("ours", run_benchmark(build_dir, "bench_spawn"))
    rows += spawn_rows("real reproc 14.2.5",
                       run_benchmark(SYSTEM_REPROC_BUILD, "bench_spawn"))
    for target, make_rows in [("capture_benchmark", capture_rows),
                              ("bench_stream", stream_rows), ("bench_program", program_rows)]:
        rows += make_rows(run_benchmark(build_dir, target))
    figures = figures_under_heading(build_dir, load, rows)
    rewrite_readme(figures)
    print(figures)


if __name__ == "__main__":
    main()
