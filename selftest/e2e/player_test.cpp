// The background player: one that ignores terminate, one that ends early,
// one with much output, and a player that is missing altogether.
#include <gmock/gmock.h>

#include <cstdlib>
#include <regex>

#include "core/fault_plan.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class Player : public Scenario {
 protected:
  // One test, the first, with the given faults.
  Outcome RunFirstTest(const std::string &fault) {
    RunSettings settings;
    settings.arguments = {"--gtest_filter=*grab_tvgtest256"};
    settings.fault = fault;
    return RunProgram(settings);
  }

  // The first test's only log, checked for its set-up lines.
  RunLogFile OnlyLog() const {
    std::vector<RunLogFile> logs = RunLogs();
    EXPECT_EQ(1u, logs.size());
    if (logs.empty()) return {};
    ExpectSetUpLines(logs[0], scratch.run_dir(), scratch.temp_location());
    return logs[0];
  }

  void ExpectPassingFirstTest(const Outcome &outcome, const RunLogFile &log) {
    EXPECT_EQ(0, outcome.child.status) << outcome.child.out;
    ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
    EXPECT_THAT(outcome.report.tests[0].failures, IsEmpty());
    ExpectPassingLog(log, Capture{kTvgtest256, TempDirOf(log)}, scratch.run_dir(),
                     scratch.temp_location());
  }
};

double PlayerSeconds(const RunLogFile &log) {
  for (const LogBlock &block : log.log.blocks)
    if (block.background && block.result) return std::atof(block.result->seconds.c_str());
  return 0;
}

// Killed 3 s after the terminate it ignored, so it never prints its summary.
TEST_F(Player, IgnoringTerminateIsKilledAndPasses) {
  const Outcome outcome = RunFirstTest("tvgplay:ignore-term");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  ExpectPlayerOutput(log, Units{}, false);
  EXPECT_GE(PlayerSeconds(log), 3.0);
}

TEST_F(Player, EndingBeforeTheStopPasses) {
  const Outcome outcome = RunFirstTest("tvgplay:early-exit");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  ExpectPlayerOutput(log, Units{});
}

// More than one 4096-byte read but less than a pipe holds: all of standard
// output reaches the log in order, standard error follows under its heading.
TEST_F(Player, StandardOutputInOrderThenStandardErrorUnderItsHeading) {
  constexpr size_t kSpewBytes = 50000;
  const Outcome outcome =
      RunFirstTest("tvgplay:spew=50000;tvgplay:stderr=player diagnostics on stderr");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);

  const std::string output = PlayerOutput(log);
  ASSERT_GE(output.size(), kSpewBytes);
  EXPECT_TRUE(output.compare(0, kSpewBytes, simboard::spew_text(kSpewBytes)) == 0);
  EXPECT_TRUE(std::regex_match(output.substr(kSpewBytes),
                               std::regex("tvgplay: TVG unit 1 plays 10 images at 85 Hz\n"
                                          "tvgplay: TVG unit 1 played [0-9]+ frames\n\n"
                                          "Standard error of './tvgplay':\n"
                                          "player diagnostics on stderr\n\n")))
      << output.substr(kSpewBytes);
}

// The capture waits for frames that never come and reports a timeout.
TEST_F(Player, MissingPlayerTimesTheCaptureOut) {
  scratch.RemoveFromRunDir("tvgplay");
  const Outcome outcome = RunFirstTest("");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  EXPECT_THAT(outcome.report.tests[0].failures,
              ElementsAre(FailureCase("error", "./grab"), NoNewFatalFailure("RunCommand(cmd_grab)"),
                          RunGrabTestFailure(kTvgtest256)));

  const RunLogFile log = OnlyLog();
  const Capture capture{kTvgtest256, TempDirOf(log)};
  EXPECT_THAT(Summaries(log.log),
              ElementsAreArray(Concatenated(ConfiguredLog(capture),
                                            {CutShort(capture.grab()),
                                             BackgroundCutShort(capture.tvgplay())})));
  ASSERT_GE(log.log.blocks.size(), 2u);
  EXPECT_THAT(log.log.blocks[log.log.blocks.size() - 2].output,
              testing::HasSubstr("timeout waiting for frame"));
  EXPECT_EQ("\n'./tvgplay' could not be started: No such file or directory.\n",
            PlayerOutput(log));
  EXPECT_THAT(ReadJournal(scratch.host_dir()), testing::Not(testing::Contains(capture.tvgplay())));
}

// With a capture that passes anyway, the stop finds a player that never
// started: terminate and the final wait fail.
TEST_F(Player, MissingPlayerFailsTheStop) {
  scratch.RemoveFromRunDir("tvgplay");
  const Outcome outcome = RunFirstTest("grab:exit=0");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  const std::string never_started = "Expected: (retval) >= (0), actual: -22 vs 0";
  EXPECT_THAT(outcome.report.tests[0].failures,
              ElementsAre(never_started + "\nFailed to terminate background process.",
                          never_started,
                          NoNewFatalFailure("ImageStreamStop(background_process, cmd_endtime)"),
                          RunGrabTestFailure(kTvgtest256)));

  const RunLogFile log = OnlyLog();
  const Capture capture{kTvgtest256, TempDirOf(log)};
  EXPECT_THAT(Summaries(log.log),
              ElementsAreArray(Concatenated(ConfiguredLog(capture),
                                            {Finished(capture.grab()),
                                             BackgroundCutShort(capture.tvgplay())})));
  EXPECT_EQ("'./tvgplay' could not be started: No such file or directory.\n",
            PlayerOutput(log));
  EXPECT_EQ("", log.log.unparsed);
}

}  // namespace
}  // namespace e2e
