// What starting a short program through the process library costs, next to
// the cheapest way to start it at all. Both run /bin/true to its end, so the
// exec and the program's own start-up are in both figures and the difference
// is what the library adds: pipes, the pidfd, the drain and the stop.
#include <benchmark/benchmark.h>
#include <reproc/run.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

const char *const kTrueArgv[] = {"/bin/true", nullptr};

void BarePosixSpawn(benchmark::State &state) {
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, kTrueArgv[0], nullptr, nullptr,
                    const_cast<char *const *>(kTrueArgv), environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}

void ReprocRunEx(benchmark::State &state) {
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  for (auto _ : state) {
    const int status =
        reproc_run_ex(kTrueArgv, options, REPROC_SINK_NULL, REPROC_SINK_NULL);
    if (status != 0) {
      state.SkipWithError("reproc_run_ex did not give 0");
      break;
    }
  }
}

// Wall time: the child's work is not the parent's CPU time.
BENCHMARK(BarePosixSpawn)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ReprocRunEx)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
