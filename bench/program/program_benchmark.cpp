// The whole program against the simulated board pair, beside what the
// simulator itself must spend on the same work: every board tool the program
// runs, run standalone with the program's arguments and in its order, the
// captures from a running player included (each holds 201 frames at 85 Hz).
// Whatever the program takes beyond that sum is the harness's own share.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

#include "child_process.h"
#include "scratch_run.h"

namespace {

struct Profile {
  const char *cfg_file;
  const char *width;
  const char *height;
  const char *depth;
};

// The two camera configurations of the program's capture tests.
const Profile kProfiles[] = {{"tvgtest256.cfg", "256", "256", "8"},
                             {"stdmono14.cfg", "1024", "1024", "14"}};

// The units of the default simulated host, which the program discovers.
const char kTvgUnit[] = "1";
const char kR7Unit[] = "0";

constexpr double kFramesSeconds = 2 * 201 / 85.0;

std::unique_ptr<ScratchRun> MakeScratchRun(benchmark::State &state) {
  try {
    return std::make_unique<ScratchRun>("bench_program.");
  } catch (const std::exception &error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

ChildSetup SetupIn(const ScratchRun &scratch) {
  return {scratch.run_dir(), scratch.environment(), scratch.path("output.txt")};
}

void ShowOutput(const ChildSetup &setup) {
  std::cerr << std::ifstream(setup.output_path).rdbuf() << std::flush;
}

void WholeProgram(benchmark::State &state) {
  for (auto _ : state) {
    const std::unique_ptr<ScratchRun> scratch = MakeScratchRun(state);
    if (!scratch) {
      break;
    }
    const ChildSetup setup = SetupIn(*scratch);
    // Behind the launcher, as every whole-program run of ours: the program's
    // board-pair lock must not meet that of a run beside it.
    const TimedRun run = RunTimed({PRIVATE_RUN_LOCK, "--", "./" PROGRAM_NAME}, setup);
    if (!run.exited_zero) {
      ShowOutput(setup);
      state.SkipWithError("the program did not pass");
      break;
    }
    state.SetIterationTime(run.seconds);
  }
}

// The tools' work of one program run, timed part by part.
class SimulatorWork {
 public:
  explicit SimulatorWork(const ScratchRun &scratch) : scratch_(scratch), setup_(SetupIn(scratch)) {}

  bool Run() {
    if (!Tool("fwinfo", {"./fwinfo", "-u", kTvgUnit}) ||
        !Tool("fwinfo", {"./fwinfo", "-u", kR7Unit})) {
      return false;
    }
    for (const Profile &profile : kProfiles) {
      if (!Capture(profile)) {
        return false;
      }
    }
    return true;
  }

  const std::map<std::string, double> &seconds_by_part() const { return seconds_; }
  const ChildSetup &setup() const { return setup_; }

 private:
  bool Tool(const std::string &part, const std::vector<std::string> &argv) {
    const TimedRun run = RunTimed(argv, setup_);
    seconds_[part] += run.seconds;
    return run.exited_zero;
  }

  bool Capture(const Profile &profile) {
    const std::filesystem::path frames = scratch_.path(std::string("frames-") + profile.width);
    std::filesystem::create_directory(frames);
    const std::string list = (frames / "imagelist.txt").string();
    const std::string cfg = std::string("./sensor_profiles/") + profile.cfg_file;
    return Tool("mkframes",
                {"./mkframes", "-w", profile.width, "-h", profile.height, "-d", profile.depth, "-N",
                 "10", "-b", (frames / "image").string(), "-i", list}) &&
           Tool("tvgconf", {"./tvgconf", "-u", kTvgUnit, "-f", cfg, "-F", "85", "-s"}) &&
           Tool("grabconf", {"./grabconf", "-u", kR7Unit, "-f", cfg}) && GrabWhilePlaying(list);
  }

  // As the program does it: the capture starts right after the player.
  bool GrabWhilePlaying(const std::string &list) {
    const pid_t player = SpawnChild({"./tvgplay", "-u", kTvgUnit, "-l", "0", "-i", list}, setup_);
    if (player < 0) {
      return false;
    }
    const bool grabbed = Tool("grab", {"./grab", "-u", kR7Unit, "-N", "4", "-l", "201"});
    const auto stop_start = std::chrono::steady_clock::now();
    kill(player, SIGTERM);
    const int player_status = ReapChild(player);
    const std::chrono::duration<double> stop = std::chrono::steady_clock::now() - stop_start;
    seconds_["player_stop"] += stop.count();
    return grabbed && player_status == 0;
  }

  const ScratchRun &scratch_;
  ChildSetup setup_;
  std::map<std::string, double> seconds_;
};

void SimulatorBudget(benchmark::State &state) {
  std::map<std::string, double> totals;
  for (auto _ : state) {
    const std::unique_ptr<ScratchRun> scratch = MakeScratchRun(state);
    if (!scratch) {
      break;
    }
    SimulatorWork work(*scratch);
    if (!work.Run()) {
      ShowOutput(work.setup());
      state.SkipWithError("a board tool failed");
      break;
    }
    double iteration_seconds = 0;
    for (const auto &[part, seconds] : work.seconds_by_part()) {
      totals[part] += seconds;
      iteration_seconds += seconds;
    }
    state.SetIterationTime(iteration_seconds);
  }
  for (const auto &[part, seconds] : totals) {
    state.counters[part + "_s"] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
  }
  state.counters["frames_s"] = kFramesSeconds;
}

// About 5 s per run: one iteration each, repeated, so that with random
// interleaving the two alternate and share the machine's state.
BENCHMARK(WholeProgram)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SimulatorBudget)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
