// A run that dies during the capture without its own clean-up: by a signal
// it only survives long enough to kill its tools (SIGUSR1, an abort under
// --gtest_throw_on_failure), or by SIGKILL, which leaves the player and the
// capture driving the boards. The next run on the pair stops what is left,
// removes the dead run's temporary directory, says so, and passes.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "case_name.h"
#include "expected_texts.h"
#include "log_checks.h"
#include "process_listing.h"
#include "scenario.h"
#include "tree_files.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::IsSubsetOf;
using testing::IsSupersetOf;

const char kDeadRun[] = "a run that ended without cleaning up";

struct DeadRunCase : NamedCase {
  int signal_number;  // sent while the capture runs; 0: the run ends by itself
  std::vector<std::string> arguments;
  std::string fault;
  int died_by;
  bool tools_outlive_it;
  bool detached_player;  // ./tvgplay runs the real player in a session of its own
};

class DeadRun : public Scenario, public testing::WithParamInterface<DeadRunCase> {
 protected:
  // Both runs meet the same lock file, as two runs on one host do.
  RunSettings OnSharedLock(RunSettings settings) const {
    const std::string locks = scratch.root() + "/locks";
    std::filesystem::create_directory(locks);
    settings.run_lock = SharedRunLock(locks);
    return settings;
  }

  ProgramEnd Die() {
    const DeadRunCase &row = GetParam();
    if (row.detached_player) {
      scratch.RenameInRunDir("tvgplay", "tvgplay.real");
      scratch.WriteScript("tvgplay", "#!/bin/sh\nsetsid ./tvgplay.real \"$@\"\n");
    }
    RunSettings settings = WithArguments(row.arguments);
    settings.fault = row.fault;
    const std::unique_ptr<StartedProgram> program = StartProgram(OnSharedLock(settings));
    if (row.signal_number != 0) {
      EXPECT_TRUE(ToolRuns("grab")) << "the capture never ran";
      program->Signal(row.signal_number);
    }
    return Finish(*program);
  }
};

std::string StoppedLine(const ProcessSeen &process, const std::string &command_line) {
  return "Stopped process " + std::to_string(process.pid) + " left on the board pair by " +
         kDeadRun + ": " + command_line;
}

TEST_P(DeadRun, NextRunStopsWhatIsLeftAndRemovesItsDirectory) {
  const DeadRunCase &row = GetParam();
  // Without root each run gets a user namespace of its own for its private
  // /run/lock, and a process in one cannot read the /proc links (working
  // directory, executable) of one in another: the next run rightly leaves
  // alone what it cannot identify.
  if (row.tools_outlive_it && geteuid() != 0) {
    GTEST_SKIP() << "the runs' private lock directories need root to share a namespace";
  }
  const ProgramEnd dead = Die();
  ASSERT_EQ("signal " + std::to_string(row.died_by), dead.how) << dead.out << dead.err;
  std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  const Capture dead_capture(kTvgtest256, TempDirOf(logs[0]));
  ASSERT_TRUE(PathExists(dead_capture.tempdir)) << "the dead run left no directory";

  const std::vector<ProcessSeen> left = ProcessesRunningFrom(scratch.run_dir());
  // The player may die of its next write into the dead run's pipe, also
  // after this look; the capture, which hangs, stays.
  std::vector<std::string> possible_lines;
  std::vector<std::string> sure_lines;
  for (const ProcessSeen &process : left) {
    const bool grab = process.executable == scratch.run_dir() + "/grab";
    possible_lines.push_back(
        StoppedLine(process, grab ? dead_capture.grab() : dead_capture.tvgplay()));
    if (grab) {
      sure_lines.push_back(possible_lines.back());
    }
  }
  EXPECT_EQ(row.tools_outlive_it, !left.empty()) << "tools left by the dead run";
  EXPECT_EQ(row.tools_outlive_it, !sure_lines.empty()) << "the capture left by the dead run";

  if (row.detached_player) {
    scratch.RemoveFromRunDir("tvgplay");
    scratch.RenameInRunDir("tvgplay.real", "tvgplay");
  }
  AllowRemovalOf(dead_capture.tempdir);
  const Outcome next = RunProgram(OnSharedLock({}));
  EXPECT_EQ(0, next.child.status) << next.child.out << next.child.err;
  EXPECT_FALSE(PathExists(dead_capture.tempdir));
  logs = RunLogs();
  ASSERT_EQ(3u, logs.size());
  logs.erase(logs.begin());

  // The clean-up's lines stand between the two set-up lines; without them
  // the log is a passing run's.
  RunLogFile &first = logs[0];
  const std::string current = "Current Directory: " + scratch.run_dir() + "\n";
  ASSERT_EQ(0u, first.text.rfind(current, 0)) << first.text;
  const size_t lines_end = first.text.find("Temporary Directory: ");
  ASSERT_NE(std::string::npos, lines_end) << first.text;
  std::vector<std::string> cleanup_lines;
  std::string cleanup = first.text.substr(current.size(), lines_end - current.size());
  for (size_t start = 0; start < cleanup.size();) {
    const size_t end = cleanup.find('\n', start);
    cleanup_lines.push_back(cleanup.substr(start, end - start));
    start = end + 1;
  }
  const std::string removed_line =
      "Removed the temporary directory " + dead_capture.tempdir + " left by " + kDeadRun + ".";
  ASSERT_FALSE(cleanup_lines.empty());
  EXPECT_EQ(removed_line, cleanup_lines.back());
  cleanup_lines.pop_back();
  EXPECT_THAT(cleanup_lines, IsSubsetOf(possible_lines));
  EXPECT_THAT(cleanup_lines, IsSupersetOf(sure_lines));
  first.text.erase(current.size(), cleanup.size());
  first.log = ParseRunLog(first.text);

  ASSERT_THAT(next.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  ASSERT_EQ(1u, next.report.tests[0].properties.count("dead_run_cleanup"));
  cleanup.pop_back();
  EXPECT_EQ(cleanup, next.report.tests[0].properties.at("dead_run_cleanup"));
  EXPECT_EQ(0u, next.report.tests[1].properties.count("dead_run_cleanup"));
  ExpectPassingLog(logs[0], Capture(kTvgtest256, TempDirOf(logs[0])), scratch.run_dir(),
                   scratch.temp_location());
  ExpectPassingLog(logs[1], Capture(kStdmono14, TempDirOf(logs[1])), scratch.run_dir(),
                   scratch.temp_location());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DeadRun,
    testing::Values(DeadRunCase{{"SIGUSR1"}, SIGUSR1, {}, "", SIGUSR1, false, false},
                    DeadRunCase{
                        {"SIGUSR2WithDetachedPlayer"}, SIGUSR2, {}, "", SIGUSR2, false, true},
                    DeadRunCase{{"AbortUnderThrowOnFailure"},
                                0,
                                {"--gtest_throw_on_failure"},
                                "grab:exit=3",
                                SIGABRT,
                                false,
                                false},
                    DeadRunCase{{"SIGKILL"}, SIGKILL, {}, "grab:hang", SIGKILL, true, false}),
    CaseName());

}  // namespace
}  // namespace e2e
