// What stopping the background stream costs. ImageStreamStop on a player that
// ends at once on SIGTERM, beside the bare kill + waitpid of the same child;
// and the CPU time this process burns while ImageStreamStop waits out the
// grace period of a player that ignores SIGTERM, beside a bare pidfd wait of
// the same length. Only the stop is timed: every child is started, and has
// reported that its SIGTERM disposition is in place, before the clock runs.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

// glibc 2.36's header declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include "integration_test_zutvg_zur7.h"
#include "process/termination_grace.h"

extern char **environ;

namespace {

using std::chrono::steady_clock;

const char *const kPromptChild[] = {STREAM_BENCH_CHILD_PATH, nullptr};
const char *const kIgnoringChild[] = {STREAM_BENCH_CHILD_PATH, "ignore", nullptr};

// The fixture outside a googletest run, with its stream operations in reach.
// The run log stays closed, so the stop's log writers do nothing.
class StreamBench : public TVGR7IntegrationTests {
 public:
  void TestBody() override {}

  void Start(const char *const cmd[], reproc_t *process) {
    steady_clock::time_point started{};
    ImageStreamStart(cmd, process, started);
  }

  void Stop(reproc_t *process) {
    steady_clock::time_point ended{};
    ImageStreamStop(process, ended);
  }
};

// The child sends SIGUSR1 when it is ready; main() keeps SIGUSR1 blocked so
// that it waits here instead of ending this process.
bool AwaitChildReady() {
  sigset_t ready;
  sigemptyset(&ready);
  sigaddset(&ready, SIGUSR1);
  const timespec limit{5, 0};
  return sigtimedwait(&ready, nullptr, &limit) == SIGUSR1;
}

void BlockReadySignal() {
  sigset_t ready;
  sigemptyset(&ready);
  sigaddset(&ready, SIGUSR1);
  sigprocmask(SIG_BLOCK, &ready, nullptr);
}

// Started as reproc starts it: default dispositions, empty signal mask.
pid_t SpawnBare(const char *const argv[]) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, argv[0], nullptr, &attributes, const_cast<char *const *>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? pid : -1;
}

void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

double SecondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall time (the iteration's manual time) and CPU time of one stop.
struct StopCost {
  double wall_seconds;
  double cpu_seconds;
};

template <typename Stop>
StopCost MeasureStop(Stop &&stop) {
  const double cpu_before = ProcessCpuSeconds();
  const steady_clock::time_point wall_before = steady_clock::now();
  stop();
  const double wall = SecondsSince(wall_before);
  return {wall, ProcessCpuSeconds() - cpu_before};
}

// The CPU time of the stops: the mean, and the worst, which shows whether a
// mean above the floor comes from every stop or from a stray one.
class CpuTally {
 public:
  void Add(double seconds) {
    total_seconds_ += seconds;
    worst_seconds_ = seconds > worst_seconds_ ? seconds : worst_seconds_;
  }

  void Report(benchmark::State &state) const {
    state.counters["stop_cpu_ms"] =
        benchmark::Counter(total_seconds_ * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["stop_cpu_worst_ms"] = worst_seconds_ * 1e3;
  }

 private:
  double total_seconds_ = 0;
  double worst_seconds_ = 0;
};

void ReapAtOnce(pid_t pid) { waitpid(pid, nullptr, 0); }

// Waits in the kernel for the child's end, at most the grace period.
void PollForEnd(pid_t pid) {
  const int pidfd = pidfd_open(pid, 0);
  pollfd ended{pidfd, POLLIN, 0};
  poll(&ended, 1, kTerminateGraceMs);
  close(pidfd);
}

// What any stop with a time limit needs at least: a wait that can time out
// (here a poll on a pidfd), then the reaping.
void PollThenReap(pid_t pid) {
  PollForEnd(pid);
  waitpid(pid, nullptr, 0);
}

// The floor for a child that ignores SIGTERM: the whole grace period in one
// blocking wait, then the kill.
void WaitGraceThenKill(pid_t pid) {
  PollForEnd(pid);
  KillAndReap(pid);
}

// The baseline: a bare child, sent SIGTERM, then reaped by `reap`.
void BareStop(benchmark::State &state, const char *const *argv, void (*reap)(pid_t)) {
  CpuTally cpu;
  for (auto _ : state) {
    const pid_t pid = SpawnBare(argv);
    if (pid < 0 || !AwaitChildReady()) {
      if (pid >= 0) {
        KillAndReap(pid);
      }
      state.SkipWithError("the child did not start");
      break;
    }
    const StopCost cost = MeasureStop([&] {
      kill(pid, SIGTERM);
      reap(pid);
    });
    state.SetIterationTime(cost.wall_seconds);
    cpu.Add(cost.cpu_seconds);
  }
  cpu.Report(state);
}

// Ours: a child started by ImageStreamStart, stopped by ImageStreamStop.
void StreamStop(benchmark::State &state, const char *const *argv) {
  StreamBench bench;
  CpuTally cpu;
  for (auto _ : state) {
    reproc_t *process = reproc_new();
    bench.Start(argv, process);
    if (!AwaitChildReady()) {
      // Without stop actions, the release would wait out the start deadline.
      reproc_kill(process);
      reproc_destroy(process);
      state.SkipWithError("the child did not start");
      break;
    }
    const StopCost cost = MeasureStop([&] { bench.Stop(process); });
    reproc_destroy(process);
    if (bench.HasFailure()) {
      state.SkipWithError("ImageStreamStop reported a failure");
      break;
    }
    state.SetIterationTime(cost.wall_seconds);
    cpu.Add(cost.cpu_seconds);
  }
  cpu.Report(state);
}

BENCHMARK_CAPTURE(BareStop, prompt_kill_waitpid, kPromptChild, ReapAtOnce)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BareStop, prompt_pidfd_poll_waitpid, kPromptChild, PollThenReap)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StreamStop, prompt, kPromptChild)->UseManualTime()->Unit(benchmark::kMicrosecond);
// Each stop lasts the whole grace period: a few, and never repeated.
BENCHMARK_CAPTURE(BareStop, ignoring_term_grace_wait, kIgnoringChild, WaitGraceThenKill)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamStop, ignoring_term, kIgnoringChild)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  BlockReadySignal();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
