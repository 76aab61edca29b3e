// RunCommand on a child that prints 16, 64 and 256 MiB of keyword-free
// 80-byte lines, beside the bare cost of the same output read from a pipe
// and written to a file, nothing else: in the 4096-byte chunks of reproc
// 14.2.5's drain, and in the 128 KiB chunks of cat.
// A third benchmark reports the peak resident memory of a process that runs
// RunCommand once, against the limit 1.3 x output + 20 MiB.
#include <benchmark/benchmark.h>
#include <reproc/reproc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure_keywords.h"
#include "integration_test_base.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The base outside a googletest run: the benchmark drives its operations.
class CaptureRun : public IntegrationTestsBase {
 public:
  CaptureRun() : IntegrationTestsBase(FailureKeywords()) {}

  void TestBody() override {}

  // Runs the child once with a fresh run log, which is removed afterwards.
  bool RunOnce(const char *const cmd[]) {
    std::string name;
    OpenLogFile("capture_bench", testing::TempDir(), &name);
    RunCommand(cmd);
    TearDown();
    std::remove((testing::TempDir() + "/" + name + ".log").c_str());
    return !HasFailure();
  }
};

struct ChildCommand {
  explicit ChildCommand(const benchmark::State &state)
      : mebibytes(std::to_string(state.range(0))),
        argv{CAPTURE_BENCH_CHILD_PATH, mebibytes.c_str(), nullptr} {}

  std::string mebibytes;
  const char *argv[3];
};

void SetBytesProcessed(benchmark::State &state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * (1 << 20));
}

// The baselines: the child's output copied from its pipe to a file, in
// chunks of the given size.
bool CopyOutputToFile(const char *const argv[], const std::string &path, size_t chunk_size) {
  std::FILE *file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    return false;
  }
  reproc_t *process = reproc_new();
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_DISCARD;
  bool copied = reproc_start(process, argv, options) >= 0;
  std::vector<uint8_t> chunk(chunk_size);
  int size = 0;
  while (copied &&
         (size = reproc_read(process, REPROC_STREAM_OUT, chunk.data(), chunk.size())) > 0) {
    copied =
        std::fwrite(chunk.data(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  }
  copied = copied && reproc_wait(process, REPROC_INFINITE) == 0;
  reproc_destroy(process);
  return std::fclose(file) == 0 && copied;
}

void CopyBenchmark(benchmark::State &state, size_t chunk_size) {
  const ChildCommand child(state);
  const std::string path = testing::TempDir() + "/capture_bench_baseline.out";
  for (auto _ : state) {
    if (!CopyOutputToFile(child.argv, path, chunk_size)) {
      state.SkipWithError("copying the output failed");
      break;
    }
  }
  std::remove(path.c_str());
  SetBytesProcessed(state);
}

// In 4096-byte chunks, the drain size of reproc 14.2.5.
void BM_PipeToFile(benchmark::State &state) { CopyBenchmark(state, 4096); }

// In 128 KiB chunks, as cat copies a pipe into a file.
void BM_CatCopy(benchmark::State &state) { CopyBenchmark(state, 128 * 1024); }

void BM_RunCommand(benchmark::State &state) {
  const ChildCommand child(state);
  CaptureRun run;
  for (auto _ : state) {
    if (!run.RunOnce(child.argv)) {
      state.SkipWithError("RunCommand failed");
      break;
    }
  }
  SetBytesProcessed(state);
}

// In a forked process, so that its high-water mark is this run's alone.
void BM_RunCommandPeakMemory(benchmark::State &state) {
  const ChildCommand child(state);
  for (auto _ : state) {
    int report[2];
    if (pipe(report) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      CaptureRun run;
      long peak_kib = -1;
      if (run.RunOnce(child.argv)) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        peak_kib = usage.ru_maxrss;
      }
      const ssize_t written = write(report[1], &peak_kib, sizeof peak_kib);
      _exit(written == sizeof peak_kib ? 0 : 1);
    }
    close(report[1]);
    long peak_kib = -1;
    const ssize_t received = read(report[0], &peak_kib, sizeof peak_kib);
    close(report[0]);
    waitpid(pid, nullptr, 0);
    if (received != sizeof peak_kib || peak_kib < 0) {
      state.SkipWithError("measuring run failed");
      break;
    }
    const double output_mib = static_cast<double>(state.range(0));
    state.counters["output_MiB"] = output_mib;
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) * 1024.0 / kMiB;
    state.counters["limit_MiB"] = 1.3 * output_mib + 20.0;
  }
}

}  // namespace

BENCHMARK(BM_RunCommandPeakMemory)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipeToFile)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatCopy)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunCommand)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
