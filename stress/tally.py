"""The stress run's report: each unexpected run, then the tallies."""

import collections
import signal
import statistics

from run_checks import MOST_SECONDS_TO_END


def describe(draw):
    cancellation = f", {draw.cancellation}" if draw.cancellation else ""
    detached = ", detached player" if draw.fault.detached_player else ""
    launcher = f", launched {draw.launcher_state}" if draw.launcher_state.wrapper else ""
    beside = "".join(f", {part}" for part in (draw.hand_run, draw.forgery) if part)
    return (f"run {draw.index} (SIMBOARD_FAULT={draw.fault.value!r}{detached}{launcher}"
            f"{beside}{cancellation})")


def print_unexpected(result):
    print(f"\n{describe(result.draw)}, {result.seconds:.1f} s:")
    for problem in result.check.problems:
        print("  " + problem.replace("\n", "\n    "))
    if result.scratch:
        print(f"  kept in {result.scratch}")


def counted(counter):
    return ", ".join(f"{n} {what}" for what, n in sorted(counter.items()))


def print_cancellations(results):
    drawn = [r.draw.cancellation for r in results if r.draw.cancellation]
    signals = collections.Counter(signal.Signals(c.first).name for c in drawn)
    seconds_sent = sum(1 for r in results if r.signals_sent > 1)
    print(f"\ncancellations: {len(drawn)} of {len(results)} runs ({counted(signals)}), "
          f"{sum(1 for c in drawn if c.second)} of them with a second signal "
          f"({seconds_sent} sent while the program still ran)")
    endings = collections.Counter(r.check.ending for r in results
                                  if r.draw.cancellation and r.check.ending)
    print("how the cancelled runs ended: " + counted(endings))
    timed = [r for r in results if r.check.seconds_to_end is not None]
    if timed:
        worst = max(timed, key=lambda r: r.check.seconds_to_end)
        late = sum(1 for r in timed if r.check.seconds_to_end > MOST_SECONDS_TO_END)
        median = statistics.median(r.check.seconds_to_end for r in timed)
        print(f"from the first signal to the end: median {median:.3f} s, worst "
              f"{worst.check.seconds_to_end:.3f} s ({describe(worst.draw)}); "
              f"{late} of {len(timed)} over {MOST_SECONDS_TO_END} s")


def print_beside(results):
    tools = [r.draw.hand_run for r in results if r.draw.hand_run]
    forms = collections.Counter(t.tool for t in tools)
    others = sum(1 for t in tools if t.other_user)
    forgeries = collections.Counter(r.draw.forgery.name for r in results if r.draw.forgery)
    print(f"hand-run tools: {len(tools)} ({counted(forms)}; {others} of another user); "
          f"forged records: {sum(forgeries.values())} ({counted(forgeries)})")


def worst_seconds_to_end(results):
    return max((r.check.seconds_to_end for r in results
                if r.check.seconds_to_end is not None), default=0.0)


def report(results, runs, wall, leftovers, seed):
    """Prints the report; 0 when every run was done and as expected."""
    results.sort(key=lambda r: r.draw.index)
    unexpected = [r for r in results if r.check.problems]
    for result in unexpected:
        print_unexpected(result)
    if leftovers:
        print(f"\nleft after the stress run: {leftovers}")
    not_run = runs - len(results)
    if not_run:
        print(f"\nthe time limit passed: {not_run} runs not done")
    faults = collections.Counter(str(r.draw.fault) for r in results)
    print("\nruns per fault: " + counted(faults))
    states = collections.Counter(r.draw.launcher_state.name for r in results)
    hang_ups = sum(r.hang_ups for r in results)
    print(f"runs per launcher state: {counted(states)}; {hang_ups} hang-ups of a run's "
          "process group sent while the program ran")
    print_beside(results)
    print_cancellations(results)
    slowest = max((r.seconds for r in results), default=0.0)
    print(f"\n{len(results) - len(unexpected)} of {runs} runs as expected "
          f"(seed {seed}), wall time {wall:.0f} s, slowest run {slowest:.1f} s, "
          f"worst end after a signal {worst_seconds_to_end(results):.3f} s")
    return 0 if not unexpected and not leftovers and not not_run else 1
