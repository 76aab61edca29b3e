// A tool's run lasts until its output ends: what a helper still holding it
// prints after the tool's exit is the tool's own (logged and screened), and
// a wrapper that starts the real tool in the background and exits has it
// run to its end; a signal meanwhile stops the helper too. A daemon that
// only holds the process library's exit pipe (the real reproc hands it to
// the tool's descendants) holds nothing up: the run goes on, and the log
// names it.
#include <gmock/gmock.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "child_subreaper.h"
#include "condition_wait.h"
#include "expected_texts.h"
#include "first_test_scenario.h"
#include "log_checks.h"
#include "stopped_process_lines.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::IsEmpty;

class HeldOutput : public FirstTestScenario {
 protected:
  // The tool in the run directory becomes a script around the real one.
  void WrapTool(const std::string &tool, const std::string &script) {
    scratch.RenameInRunDir(tool, tool + ".real");
    scratch.WriteScript(tool, "#!/bin/sh\n" + script);
  }
  void UnwrapTool(const std::string &tool) { scratch.RenameInRunDir(tool + ".real", tool); }
};

TEST_F(HeldOutput, KeywordPrintedByAHelperAfterTheToolExitedFailsTheTool) {
  WrapTool("tvgconf",
           "(sleep 0.3; echo 'error: frame store lost') &\n"
           "exec ./tvgconf.real \"$@\"\n");
  const Outcome outcome = RunFirstTest("");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  EXPECT_THAT(
      outcome.report.tests[0].failures,
      ElementsAre(FailureCase("error", "./tvgconf", "error: frame store lost"),
                  NoNewFatalFailure("RunCommand(cmd_tvgconf)"),
                  NoNewFatalFailure("ConfigureBoards(test_cfg)"), RunGrabTestFailure(kTvgtest256)));
  const RunLogFile log = OnlyLog();
  const Capture capture(kTvgtest256, TempDirOf(log));
  EXPECT_THAT(Summaries(log.log),
              ElementsAreArray(Concatenated(ImagesLog(capture), {CutShort(capture.tvgconf())})));
  ASSERT_FALSE(log.log.blocks.empty());
  EXPECT_THAT(log.log.blocks.back().output, EndsWith("\nerror: frame store lost\n"));
  EXPECT_THAT(StoppedProcessLines(log.text), IsEmpty());

  UnwrapTool("tvgconf");
  ExpectNextRunPasses();
}

// `./grab.real "$@" & exit 0`: the real capture runs to its end beside the
// player, and its output is the wrapper's.
TEST_F(HeldOutput, ToolLeftRunningByItsWrapperRunsToItsEnd) {
  WrapTool("grab", "./grab.real \"$@\" &\nexit 0\n");
  const Outcome outcome = RunFirstTest("");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  EXPECT_THAT(StoppedProcessLines(log.text), IsEmpty());

  UnwrapTool("grab");
  ExpectNextRunPasses();
}

// The tool has ended, its helper still holds the output and ignores
// terminate: a signal has the helper stopped within the run's bound, named,
// and ends the run by the signal.
TEST_F(HeldOutput, SignalWhileAHelperHoldsTheOutputStopsIt) {
  const std::string started = scratch.path("helper-started");
  WrapTool("tvgconf", "./tvgconf.real \"$@\" || exit\n(trap '' TERM; exec sleep 600) &\ntouch " +
                          started + "\nexit 0\n");
  std::unique_ptr<StartedProgram> program = StartProgram(WithFault(""));
  ASSERT_TRUE(WaitUntil([&] { return access(started.c_str(), F_OK) == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the wrapper has exited
  const auto signalled_at = program->Signal(SIGTERM);
  const ProgramEnd end = Finish(*program);
  EXPECT_EQ("signal 15", end.how) << end.out << end.err;
  EXPECT_LT(end.at - signalled_at, std::chrono::milliseconds(3500 + 1500));
  const GtestReport report = Report(end);
  ASSERT_THAT(report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  EXPECT_THAT(
      report.tests[0].failures,
      ElementsAre(Explicit(Interruption(SIGTERM) + " while ./tvgconf was running."),
                  NoNewFatalFailure("RunCommand(cmd_tvgconf)"),
                  NoNewFatalFailure("ConfigureBoards(test_cfg)"), RunGrabTestFailure(kTvgtest256)));
  const std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  const std::vector<StoppedProcessLine> stopped = StoppedProcessLines(logs[0].text);
  ASSERT_EQ(1u, stopped.size()) << logs[0].text;
  EXPECT_EQ("./tvgconf", stopped[0].program);
  EXPECT_EQ("sleep 600", stopped[0].command_line);
  ExpectNoneRunning(stopped);
  EXPECT_THAT(logs[0].log.blocks.back().output,
              EndsWith("Stopped process " + std::to_string(stopped[0].pid) +
                       " left behind by './tvgconf': sleep 600\n"));
  EXPECT_EQ(Interrupted(Capture(kTvgtest256, TempDirOf(logs[0])).tvgconf()),
            Summary(logs[0].log.blocks.back()));

  UnwrapTool("tvgconf");
  ExpectNextRunPasses();
}

#ifdef WITH_SYSTEM_REPROC
constexpr bool kExitPipeReachesDescendants = true;
#else
constexpr bool kExitPipeReachesDescendants = false;
#endif

struct ExitPipeCase : NamedCase {
  const char *tool;
  size_t runs;  // how often the test runs it
  bool family;  // the player's: stopped with it, daemon or not
};

class DaemonHoldingInheritedDescriptors : public HeldOutput,
                                          public testing::WithParamInterface<ExitPipeCase> {};

// The usual start of a background service: a session of its own, standard
// streams redirected, every other descriptor inherited. Neither a tool's run
// nor the player's stop waits for it. A tool's daemon is left running; the
// player's is of the player's family, which its stop ends whole.
TEST_P(DaemonHoldingInheritedDescriptors, HoldsNothingUp) {
  const std::string tool = GetParam().tool;
  WrapTool(tool,
           "setsid -f sleep 600 >/dev/null 2>&1 </dev/null\n"
           "exec ./" +
               tool + ".real \"$@\"\n");
  const Outcome outcome = RunFirstTest("");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  const std::vector<StoppedProcessLine> stopped = StoppedProcessLines(log.text);
  if (GetParam().family) {
    ASSERT_EQ(1u, stopped.size()) << log.text;
    EXPECT_EQ("./" + tool, stopped[0].program);
    EXPECT_EQ("sleep 600", stopped[0].command_line);
    ExpectNoneRunning(stopped);
  } else {
    EXPECT_THAT(stopped, IsEmpty());
  }

  std::vector<pid_t> daemons;
  for (const Adopted &process : orphans.Living()) {
    EXPECT_EQ("sleep 600", process.command_line);
    daemons.push_back(process.pid);
  }
  ASSERT_EQ(GetParam().runs, daemons.size());
  // Named as it runs when the tool is reaped: possibly still the forked
  // setsid, just before its exec.
  for (pid_t daemon : daemons) {
    const std::regex named("\nLeft running process " + std::to_string(daemon) +
                           ", which holds the exit pipe of './" + tool +
                           "': (setsid -f )?sleep 600\n");
    EXPECT_EQ(kExitPipeReachesDescendants, std::regex_search(log.text, named)) << log.text;
  }
  for (pid_t daemon : daemons) {
    KillAndReap(daemon);
  }

  UnwrapTool(tool);
  ExpectNextRunPasses();
}

INSTANTIATE_TEST_SUITE_P(Tools, DaemonHoldingInheritedDescriptors,
                         testing::Values(ExitPipeCase{{"BoardIdentity"}, "fwinfo", 2, false},
                                         ExitPipeCase{{"Player"}, "tvgplay", 0, true}),
                         CaseName());

}  // namespace
}  // namespace e2e
