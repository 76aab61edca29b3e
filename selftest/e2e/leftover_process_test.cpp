// Processes the tools leave behind: a `sleep` started with '&' (ignoring
// terminate or not), the real player under a wrapper script that does not
// exec, a player's own helper, and daemons. The program stops all but the
// daemons as soon as the tool and its output have ended, names each in the
// log, and the verdict stays the tool's own.
#include <gmock/gmock.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>

#include "case_name.h"
#include "child_subreaper.h"
#include "expected_texts.h"
#include "first_test_scenario.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "process_scan.h"
#include "scenario.h"
#include "stopped_process_lines.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

// Far below the 180 s the runner would otherwise wait for a helper that
// holds the tool's output.
constexpr double kPromptly = 10.0;

using LeftoverProcess = FirstTestScenario;

const LogBlock *BlockOf(const RunLog &log, const std::string &program) {
  for (const LogBlock &block : log.blocks) {
    if (!block.background && !block.command.empty() && block.command[0] == program) {
      return &block;
    }
  }
  return nullptr;
}

struct SleepLeftCase : NamedCase {
  const char *fault;
  const char *tool;
  int status;          // the tool's own
  double min_seconds;  // its logged time: 3 s when the sleep had to be killed
};

class SleepLeftBehind : public LeftoverProcess,
                        public testing::WithParamInterface<SleepLeftCase> {};

// The line follows the tool's output and precedes its result line.
TEST_P(SleepLeftBehind, IsStoppedAtOnceAndNamed) {
  const SleepLeftCase &row = GetParam();
  const Outcome outcome = RunFirstTest(row.fault);
  const RunLogFile log = OnlyLog();
  if (row.status == 0) {
    ExpectPassingFirstTest(outcome, log);
  } else {
    EXPECT_EQ(1, outcome.child.status);
    ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
    EXPECT_THAT(outcome.report.tests[0].failures,
                ElementsAre(ExitStatusFailure(row.tool, row.status),
                            NoNewFatalFailure("RunCommand(cmd_tvgconf)"),
                            NoNewFatalFailure("ConfigureBoards(test_cfg)"),
                            RunGrabTestFailure(kTvgtest256)));
  }

  const std::vector<StoppedProcessLine> stopped = StoppedProcessLines(log.text);
  ASSERT_EQ(1u, stopped.size()) << log.text;
  EXPECT_EQ(row.tool, stopped[0].program);
  EXPECT_EQ("sleep 600", stopped[0].command_line);
  ExpectNoneRunning(stopped);
  const LogBlock *block = BlockOf(log.log, row.tool);
  ASSERT_NE(nullptr, block);
  EXPECT_THAT(block->output, EndsWith("Stopped process " + std::to_string(stopped[0].pid) +
                                      " left behind by '" + row.tool + "': sleep 600\n"));
  ASSERT_TRUE(block->result);
  EXPECT_EQ(row.status, block->result->exit.value_or(-1));
  const double seconds = std::atof(block->result->seconds.c_str());
  EXPECT_GE(seconds, row.min_seconds);
  EXPECT_LT(seconds, row.min_seconds + kPromptly);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, SleepLeftBehind,
    testing::Values(SleepLeftCase{{"Quiet"}, "tvgconf:leave-quiet-child=600", "./tvgconf", 0, 0.0},
                    SleepLeftCase{{"ByAFailingTool"},
                                  "tvgconf:leave-quiet-child=600;tvgconf:exit=3",
                                  "./tvgconf",
                                  3,
                                  0.0},
                    SleepLeftCase{{"IgnoringTerminate"},
                                  "tvgconf:ignore-term;tvgconf:leave-quiet-child=600",
                                  "./tvgconf",
                                  0,
                                  3.0},
                    SleepLeftCase{
                        {"BesideThePlayer"}, "grab:leave-quiet-child=600", "./grab", 0, 0.0}),
    CaseName());

// The first processor this process may run on.
int FirstAllowedProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      return cpu;
    }
  }
  return 0;
}

// A tool that ends right after it started its helper: the tool resumes as
// soon as the helper's exec has begun, so the program may find the helper
// before the exec has completed, when /proc shows its name but no command
// line yet. With the whole run on one processor, the resumed tool runs and
// ends before its helper does, and a good share of the runs would catch the
// helper so (the moment a detaching helper gets before the stop now covers
// most of them); the log must name its command line all the same.
TEST_F(LeftoverProcess, HelperCaughtStartingIsNamedByItsCommandLine) {
  RunSettings settings;
  settings.arguments = {"--gtest_filter=*grab_tvgtest256"};
  settings.fault = "tvgconf:leave-quiet-child=600;tvgconf:exit=3";
  settings.wrapper = {"taskset", "--cpu-list", std::to_string(FirstAllowedProcessor())};
  constexpr int kRuns = 20;
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_EQ(1, RunProgram(settings).child.status);
  }
  std::vector<std::string> named;
  for (const RunLogFile &log : RunLogs()) {
    for (const StoppedProcessLine &line : StoppedProcessLines(log.text)) {
      named.push_back(line.command_line);
    }
  }
  EXPECT_EQ(static_cast<size_t>(kRuns), named.size());
  EXPECT_THAT(named, testing::Each(std::string("sleep 600")));
}

// Stands in for `sleep` on the tools' PATH: two loops, at the lowest
// priority, of subshells that end at once, ignoring terminate; they stop by
// themselves after a few seconds.
const char kRestlessHelper[] =
    "#!/bin/sh\n"
    "trap '' TERM\n"
    "for loop in 1 2; do\n"
    "  nice -n 19 sh -c 'n=0; while [ $n -lt 20000 ]; do ( : ); n=$((n+1)); done' &\n"
    "done\n"
    "wait\n";

// The helper's processes end all the time while the program stops them
// (for the 3 s the helper ignores terminate), so the program keeps finding
// processes that are gone by the time it reads what /proc said of them. That
// must not break off the stop: the next tool runs and fails with its own
// status (which ends the test early), and nothing is left. One run meets such
// a moment more often than not, so two run.
TEST_F(LeftoverProcess, StopOutlastsProcessesEndingWhileItLooks) {
  scratch.WriteScript("sleep", kRestlessHelper);
  RunSettings settings = WithFault("tvgconf:leave-quiet-child=600;grabconf:exit=3");
  settings.arguments = {"--gtest_filter=*grab_tvgtest256"};
  const char *path = std::getenv("PATH");
  settings.environment = {"PATH=" + scratch.run_dir() + ":" + (path ? path : "/usr/bin:/bin")};
  for (int run = 0; run < 2; ++run) {
    const Outcome outcome = RunProgram(settings);
    ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
    ASSERT_THAT(outcome.report.tests[0].failures,
                ElementsAre(ExitStatusFailure("./grabconf", 3),
                            NoNewFatalFailure("RunCommand(cmd_grabconf)"),
                            NoNewFatalFailure("ConfigureBoards(test_cfg)"),
                            RunGrabTestFailure(kTvgtest256)))
        << "run " << run;
    ASSERT_THAT(orphans.Living(), IsEmpty()) << "run " << run;
  }
}

struct PlayerWrapperCase : NamedCase {
  const char *script;  // runs ./tvgplay.real and waits for it
};

class PlayerWrapper : public LeftoverProcess,
                      public testing::WithParamInterface<PlayerWrapperCase> {};

// The wrapper waits for the real player, renamed beside it, also when it
// starts it in a session of its own: the stop reaches both, the log names
// the real one after the player's output, and nothing plays on.
TEST_P(PlayerWrapper, WrapperThatDoesNotExecIsStoppedWithTheRealPlayer) {
  scratch.RenameInRunDir("tvgplay", "tvgplay.real");
  scratch.WriteScript("tvgplay", std::string("#!/bin/sh\n") + GetParam().script);
  const Outcome outcome = RunFirstTest("");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);

  const Capture capture(kTvgtest256, TempDirOf(log));
  const std::string real_player = "./tvgplay.real" + capture.tvgplay().substr(9);
  const std::vector<StoppedProcessLine> stopped = StoppedProcessLines(log.text);
  ASSERT_EQ(1u, stopped.size()) << log.text;
  EXPECT_EQ(real_player, stopped[0].command_line);
  ExpectNoneRunning(stopped);
  ExpectPlayerOutput(log, capture.units, true,
                     "Stopped process " + std::to_string(stopped[0].pid) +
                         " left behind by './tvgplay': " + real_player + "\n");

  std::vector<std::string> journal = ReadJournal(scratch.host_dir());
  const auto real_run = std::find(journal.begin(), journal.end(), real_player);
  ASSERT_NE(journal.end(), real_run) << "the real player never ran";
  journal.erase(real_run);
  EXPECT_EQ(WithoutPlayer(PassingJournal(capture)), journal);

  scratch.RenameInRunDir("tvgplay.real", "tvgplay");
  ExpectNextRunPasses();
}

INSTANTIATE_TEST_SUITE_P(
    Wrappers, PlayerWrapper,
    testing::Values(PlayerWrapperCase{{"InTheSession"}, "./tvgplay.real \"$@\"\n"},
                    PlayerWrapperCase{{"DetachingThePlayer"}, "setsid ./tvgplay.real \"$@\"\n"}),
    CaseName());

// A player that ends its own helper when it is asked to end has left
// nothing behind: a passing run's log, without a stopped process.
TEST_F(LeftoverProcess, PlayerEndingItsOwnHelperLeavesNothingBehind) {
  scratch.RenameInRunDir("tvgplay", "tvgplay.real");
  scratch.WriteScript("tvgplay",
                      "#!/bin/sh\n"
                      "sleep 600 &\n"
                      "helper=$!\n"
                      "./tvgplay.real \"$@\" &\n"
                      "player=$!\n"
                      "trap 'kill $player; wait $player; sleep 0.5; kill $helper; "
                      "wait $helper 2>/dev/null; exit 0' TERM\n"
                      "wait $player\n");
  const Outcome outcome = RunFirstTest("");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  ExpectPlayerOutput(log, Units{});
  EXPECT_THAT(StoppedProcessLines(log.text), IsEmpty());

  scratch.RenameInRunDir("tvgplay.real", "tvgplay");
  ExpectNextRunPasses();
}

// A player that ends by itself during the capture hands its helper to the
// program; the capture's clean-up must not take it for the capture's, and the
// player's stop names it.
TEST_F(LeftoverProcess, HelperOfAPlayerThatEndedDuringTheCaptureIsThePlayers) {
  const Outcome outcome = RunFirstTest("tvgplay:early-exit;tvgplay:leave-child=600");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  const std::vector<StoppedProcessLine> stopped = StoppedProcessLines(log.text);
  ASSERT_EQ(1u, stopped.size()) << log.text;
  EXPECT_EQ("./tvgplay", stopped[0].program);
  EXPECT_EQ("sleep 600", stopped[0].command_line);
  ExpectNoneRunning(stopped);
  EXPECT_THAT(PlayerOutput(log),
              testing::HasSubstr("Stopped process " + std::to_string(stopped[0].pid) +
                                 " left behind by './tvgplay': sleep 600\n"));
}

struct DaemonCase : NamedCase {
  const char *fault;
  const char *wrapper;  // "" for the tool as it is
};

class DaemonLeftAlone : public LeftoverProcess, public testing::WithParamInterface<DaemonCase> {};

// A daemon made a session of its own: the program leaves it running, so it
// outlives the run (and comes to the test, the nearest subreaper); the test
// then removes it. One that detaches only as its tool ends, still in the
// run's session when the tool has ended, is a daemon all the same.
TEST_P(DaemonLeftAlone, OutlivesTheRun) {
  const DaemonCase &row = GetParam();
  if (*row.wrapper != '\0') {
    scratch.RenameInRunDir("tvgconf", "tvgconf.real");
    scratch.WriteScript("tvgconf", std::string("#!/bin/sh\n") + row.wrapper);
  }
  const Outcome outcome = RunFirstTest(row.fault);
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  EXPECT_THAT(StoppedProcessLines(log.text), IsEmpty());

  const std::vector<Adopted> adopted = orphans.Living();
  ASSERT_EQ(1u, adopted.size());
  EXPECT_EQ("sleep 600", adopted[0].command_line);
  if (*row.wrapper == '\0') {
    EXPECT_THAT(scratch.Daemons(), ElementsAre(adopted[0].pid));
  }
  KillAndReap(adopted[0].pid);

  if (*row.wrapper != '\0') {
    scratch.RenameInRunDir("tvgconf.real", "tvgconf");
  }
  ExpectNextRunPasses();
}

INSTANTIATE_TEST_SUITE_P(Daemons, DaemonLeftAlone,
                         testing::Values(DaemonCase{{"StartedByTheTool"}, "tvgconf:daemon=600", ""},
                                         DaemonCase{{"DetachingAsTheToolEnds"},
                                                    "",
                                                    "./tvgconf.real \"$@\" || exit\n"
                                                    "sh -c 'sleep 0.05; exec setsid sleep 600' "
                                                    "</dev/null >/dev/null 2>&1 &\n"
                                                    "exit 0\n"}),
                         CaseName());

}  // namespace
}  // namespace e2e
