// A run that dies during the capture without its own clean-up: by a signal
// it only survives long enough to kill its tools (SIGUSR1, an abort under
// --gtest_throw_on_failure), or by SIGKILL, which leaves the player and the
// capture driving the boards. The next run on the pair stops exactly what
// carries the dead run's mark (a player detached by its wrapper too),
// removes the dead run's temporary directory, says so, and passes. A dead
// run of root's, seen by another user, fails that user's set-up, naming the
// processes and their owner: no tool runs beside them.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "case_name.h"
#include "condition_wait.h"
#include "expected_texts.h"
#include "log_checks.h"
#include "process_listing.h"
#include "process_scan.h"
#include "scenario.h"
#include "tree_files.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsSubsetOf;
using testing::IsSupersetOf;

const char kDeadRun[] = "a run that ended without cleaning up";
constexpr uid_t kOtherUser = 4242;

struct DeadRunCase : NamedCase {
  int signal_number;  // sent while the capture runs; 0: the run ends by itself
  std::vector<std::string> arguments;
  std::string fault;
  int died_by;
  bool tools_outlive_it;
  std::string player_wrapper;  // runs ./tvgplay.real in place of ./tvgplay; "" for none
};

// What the dead run left, seen before the next run: the marked processes,
// with those that must still be there when it looks (the player may die of
// its next write into the dead run's pipe, also after this look).
struct Leftovers {
  std::vector<std::string> possible_lines;
  std::vector<std::string> sure_lines;
  std::vector<pid_t> pids;
};

class DeadRunScenario : public Scenario {
 protected:
  // Both runs meet the same lock file, as two runs on one host do.
  RunSettings OnSharedLock(RunSettings settings) const {
    const std::string locks = scratch.root() + "/locks";
    std::filesystem::create_directory(locks);
    settings.run_lock = SharedRunLock(locks);
    return settings;
  }

  void WrapPlayer(const std::string &wrapper) {
    scratch.RenameInRunDir("tvgplay", "tvgplay.real");
    scratch.WriteScript("tvgplay", wrapper);
    wrapped_ = true;
  }

  void UnwrapPlayer() {
    scratch.RemoveFromRunDir("tvgplay");
    scratch.RenameInRunDir("tvgplay.real", "tvgplay");
  }

  ProgramEnd Die(const RunSettings &settings, int signal_number) {
    const std::unique_ptr<StartedProgram> program = StartProgram(OnSharedLock(settings));
    dead_pid_ = program->pid();
    if (signal_number != 0) {
      EXPECT_TRUE(ToolRuns("grab")) << "the capture never ran";
      // The capture runs as soon as it is spawned, its record a moment later:
      // a kill between the two leaves it to be found by its mark alone.
      EXPECT_TRUE(WaitUntil([this] { return RecordNamesTheCapture(); }))
          << "the record never named the capture";
      if (wrapped_) {
        // The real player runs, and the capture's wait has looked at the
        // player's family since.
        EXPECT_TRUE(ToolRuns("tvgplay.real")) << "the real player never ran";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      program->Signal(signal_number);
    }
    return Finish(*program);
  }

  bool RecordNamesTheCapture() const {
    const std::string lock_file =
        scratch.root() + "/locks/integ_test_zutvg_to_zur7-169.1-163.0.lock";
    const std::string record = PathExists(lock_file) ? ReadFile(lock_file) : "";
    for (const ProcessSeen &process : ProcessesRunningFrom(scratch.run_dir())) {
      if (process.executable == scratch.run_dir() + "/grab" &&
          record.find("\nchild " + std::to_string(process.pid) + " ") != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  Leftovers MarkedLeftovers() const {
    Leftovers left;
    left.pids = ProcessesMarkedByRun(dead_pid_);
    for (pid_t pid : left.pids) {
      const std::string command_line = CommandLineOf(pid);
      left.possible_lines.push_back(StoppedLine(pid, command_line));
      if (command_line.rfind("./tvgplay", 0) != 0) {
        left.sure_lines.push_back(left.possible_lines.back());
      }
    }
    return left;
  }

  static std::string StoppedLine(pid_t pid, const std::string &command_line) {
    return "Stopped process " + std::to_string(pid) + " left on the board pair by " + kDeadRun +
           ": " + command_line;
  }

  pid_t dead_pid_ = 0;
  bool wrapped_ = false;
};

class DeadRun : public DeadRunScenario, public testing::WithParamInterface<DeadRunCase> {};

TEST_P(DeadRun, NextRunStopsWhatIsLeftAndRemovesItsDirectory) {
  const DeadRunCase &row = GetParam();
  // Without root each run gets a user namespace of its own for its private
  // /run/lock, and a process in one cannot read the /proc files (its
  // environment among them) of one in another: the next run rightly leaves
  // alone what it cannot identify.
  if (row.tools_outlive_it && geteuid() != 0) {
    GTEST_SKIP() << "the runs' private lock directories need root to share a namespace";
  }
  if (!row.player_wrapper.empty()) {
    WrapPlayer(row.player_wrapper);
  }
  RunSettings settings = WithArguments(row.arguments);
  settings.fault = row.fault;
  const ProgramEnd dead = Die(settings, row.signal_number);
  ASSERT_EQ("signal " + std::to_string(row.died_by), dead.how) << dead.out << dead.err;
  std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  const Capture dead_capture(kTvgtest256, TempDirOf(logs[0]));
  ASSERT_TRUE(PathExists(dead_capture.tempdir)) << "the dead run left no directory";

  const Leftovers left = MarkedLeftovers();
  EXPECT_EQ(row.tools_outlive_it, !left.pids.empty()) << "tools left by the dead run";
  EXPECT_EQ(row.tools_outlive_it, !left.sure_lines.empty()) << "the capture left by the dead run";

  if (!row.player_wrapper.empty()) {
    UnwrapPlayer();
  }
  AllowRemovalOf(dead_capture.tempdir);
  const Outcome next = RunProgram(OnSharedLock({}));
  EXPECT_EQ(0, next.child.status) << next.child.out << next.child.err;
  EXPECT_FALSE(PathExists(dead_capture.tempdir));
  EXPECT_TRUE(ProcessesMarkedByRun(dead_pid_).empty()) << "the dead run's processes outlived it";
  logs = RunLogs();
  ASSERT_EQ(3u, logs.size());
  logs.erase(logs.begin());

  // The clean-up's lines stand between the two set-up lines; without them
  // the log is a passing run's.
  std::vector<std::string> cleanup_lines = TakeSetUpNotes(logs[0], scratch.run_dir());
  const std::string removed_line =
      "Removed the temporary directory " + dead_capture.tempdir + " left by " + kDeadRun + ".";
  ASSERT_FALSE(cleanup_lines.empty());
  std::string property;
  for (const std::string &line : cleanup_lines) {
    property += (property.empty() ? "" : "\n") + line;
  }
  EXPECT_EQ(removed_line, cleanup_lines.back());
  cleanup_lines.pop_back();
  EXPECT_THAT(cleanup_lines, IsSubsetOf(left.possible_lines));
  EXPECT_THAT(cleanup_lines, IsSupersetOf(left.sure_lines));

  ASSERT_THAT(next.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  ASSERT_EQ(1u, next.report.tests[0].properties.count("dead_run_cleanup"));
  EXPECT_EQ(property, next.report.tests[0].properties.at("dead_run_cleanup"));
  EXPECT_EQ(0u, next.report.tests[1].properties.count("dead_run_cleanup"));
  ExpectPassingLog(logs[0], Capture(kTvgtest256, TempDirOf(logs[0])), scratch.run_dir(),
                   scratch.temp_location());
  ExpectPassingLog(logs[1], Capture(kStdmono14, TempDirOf(logs[1])), scratch.run_dir(),
                   scratch.temp_location());
}

// setsid without -f execs in place under the shell; with -f it forks, so the
// real player's parent ends at once and the player is the program's child in
// a session of its own, like a daemon, while the wrapper waits on a helper.
const char kDetachedPlayer[] = "#!/bin/sh\nsetsid ./tvgplay.real \"$@\"\n";
const char kForkedDetachedPlayer[] = "#!/bin/sh\nsetsid -f ./tvgplay.real \"$@\"\nsleep 600\n";

INSTANTIATE_TEST_SUITE_P(
    Ends, DeadRun,
    testing::Values(
        DeadRunCase{{"SIGUSR1"}, SIGUSR1, {}, "", SIGUSR1, false, ""},
        DeadRunCase{
            {"SIGUSR2WithDetachedPlayer"}, SIGUSR2, {}, "", SIGUSR2, false, kDetachedPlayer},
        DeadRunCase{{"SIGUSR2WithForkedDetachedPlayer"},
                    SIGUSR2,
                    {},
                    "",
                    SIGUSR2,
                    false,
                    kForkedDetachedPlayer},
        DeadRunCase{{"AbortUnderThrowOnFailure"},
                    0,
                    {"--gtest_throw_on_failure"},
                    "grab:exit=3",
                    SIGABRT,
                    false,
                    ""},
        DeadRunCase{{"SIGKILL"}, SIGKILL, {}, "grab:hang", SIGKILL, true, ""},
        DeadRunCase{{"SIGKILLWithForkedDetachedPlayer"},
                    SIGKILL,
                    {},
                    "grab:hang",
                    SIGKILL,
                    true,
                    kForkedDetachedPlayer}),
    CaseName());

// The next run is another user's: root's processes are not its to stop, so
// each test's set-up fails, naming them and their owner, and no tool runs.
// A later run of root's cleans the pair up.
TEST_F(DeadRunScenario, RootsDeadRunFailsAnotherUsersSetUpNamingPidAndOwner) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a dead run of root's and a run of another user's need root";
  }
  const std::string locks = scratch.root() + "/locks";
  std::filesystem::create_directory(locks);
  GiveTree(scratch.root(), kOtherUser);
  const ProgramEnd dead = Die(WithFault("grab:hang"), SIGKILL);
  ASSERT_EQ("signal 9", dead.how) << dead.out << dead.err;
  const std::vector<RunLogFile> dead_logs = RunLogs();
  ASSERT_EQ(1u, dead_logs.size());
  const std::string dead_temp_dir = TempDirOf(dead_logs[0]);
  const Leftovers left = MarkedLeftovers();
  ASSERT_FALSE(left.sure_lines.empty()) << "the capture left by the dead run";

  RunSettings as_other = OnSharedLock({});
  as_other.inside = AsUser(kOtherUser);
  const Outcome refused = RunProgram(as_other);
  EXPECT_EQ(1, refused.child.status) << refused.child.out << refused.child.err;
  ASSERT_THAT(refused.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  for (const TestVerdict &test : refused.report.tests) {
    // The set-up's check, then the no-new-fatal-failure check around it.
    ASSERT_EQ(2u, test.failures.size()) << testing::PrintToString(test.failures);
    EXPECT_THAT(test.failures[0],
                HasSubstr("is still driven by processes that a run that ended without cleaning "
                          "up left, which could not be stopped:"));
    for (pid_t pid : left.pids) {
      if (CommandLineOf(pid).rfind("./grab", 0) == 0) {
        EXPECT_THAT(test.failures[0],
                    HasSubstr("\n  process " + std::to_string(pid) + " (" + CommandLineOf(pid) +
                              "): it is root's, not this user's (4242)"));
      }
    }
  }
  std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(3u, logs.size());
  ExpectOnlyCurrentDirectory(logs[1], scratch.run_dir());
  ExpectOnlyCurrentDirectory(logs[2], scratch.run_dir());
  for (pid_t pid : left.pids) {
    if (CommandLineOf(pid).rfind("./grab", 0) == 0) {
      EXPECT_EQ(0, kill(pid, 0)) << "the other user's run stopped root's process " << pid;
    }
  }
  EXPECT_TRUE(PathExists(dead_temp_dir));

  AllowRemovalOf(dead_temp_dir);
  const Outcome next = RunProgram(OnSharedLock({}));
  EXPECT_EQ(0, next.child.status) << next.child.out << next.child.err;
  EXPECT_TRUE(ProcessesMarkedByRun(dead_pid_).empty());
  EXPECT_FALSE(PathExists(dead_temp_dir));
}

}  // namespace
}  // namespace e2e
