// What starting a short program through the process library costs, next to
// the cheapest way to start it at all. Both run /bin/true to its end, so the
// exec and the program's own start-up are in both figures and the difference
// is what the library adds: pipes, the pidfd, the drain and the stop.
// Each runs at a low and a high soft RLIMIT_NOFILE (the argument, capped at
// the hard limit): a library that closes descriptors one by one in the child
// pays for every number below the limit.
#include <benchmark/benchmark.h>
#include <reproc/run.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>

extern char **environ;

namespace {

const char *const kTrueArgv[] = {"/bin/true", nullptr};

// The soft descriptor limit of this process for one benchmark run.
class SoftFileLimit {
 public:
  explicit SoftFileLimit(benchmark::State &state) {
    getrlimit(RLIMIT_NOFILE, &previous_);
    rlimit wanted = previous_;
    wanted.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(state.range(0)), previous_.rlim_max);
    ok_ = setrlimit(RLIMIT_NOFILE, &wanted) == 0;
    state.counters["nofile"] = static_cast<double>(wanted.rlim_cur);
  }
  ~SoftFileLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }
  SoftFileLimit(const SoftFileLimit &) = delete;
  SoftFileLimit &operator=(const SoftFileLimit &) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  bool ok_ = false;
};

void BarePosixSpawn(benchmark::State &state) {
  const SoftFileLimit limit(state);
  if (!limit.ok()) {
    state.SkipWithError("setrlimit failed");
    return;
  }
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, kTrueArgv[0], nullptr, nullptr, const_cast<char *const *>(kTrueArgv),
                    environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}

void ReprocRunEx(benchmark::State &state) {
  const SoftFileLimit limit(state);
  if (!limit.ok()) {
    state.SkipWithError("setrlimit failed");
    return;
  }
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  for (auto _ : state) {
    const int status = reproc_run_ex(kTrueArgv, options, REPROC_SINK_NULL, REPROC_SINK_NULL);
    if (status != 0) {
      state.SkipWithError("reproc_run_ex did not give 0");
      break;
    }
  }
}

// Wall time: the child's work is not the parent's CPU time.
BENCHMARK(BarePosixSpawn)->Arg(1024)->Arg(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ReprocRunEx)->Arg(1024)->Arg(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
