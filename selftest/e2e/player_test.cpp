// The background player: one that ignores terminate, one that ends before
// it is stopped (well or badly, before or after the capture had its
// frames), one with much output on both streams, and a player that is
// missing altogether.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "case_name.h"
#include "core/fault_plan.h"
#include "expected_texts.h"
#include "first_test_scenario.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

using Player = FirstTestScenario;

// The player ends right after it published the capture's last frame, just
// when the capture ends and the program goes on to stop the player. A
// capture that leaves a helper ignoring terminate holds the program 3 s
// before the stop, by when the player has surely ended.
const std::string kHoldTheStop = ";grab:ignore-term;grab:leave-quiet-child=600";

double PlayerSeconds(const RunLogFile &log) {
  for (const LogBlock &block : log.log.blocks) {
    if (block.background && block.result) {
      return std::atof(block.result->seconds.c_str());
    }
  }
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
  const Outcome outcome = RunFirstTest("tvgplay:early-exit" + kHoldTheStop);
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);
  ExpectPlayerOutput(log, Units{});
}

// More than one 4096-byte read but less than a pipe holds: all of standard
// output reaches the log in order. A player that warns on standard error in
// every run leaves a passing log as it would be without the warning.
TEST_F(Player, PassingLogHoldsStandardOutputInOrderAndNoStandardError) {
  constexpr size_t kSpewBytes = 50000;
  const Outcome outcome =
      RunFirstTest("tvgplay:spew=50000;tvgplay:stderr=player diagnostics on stderr");
  const RunLogFile log = OnlyLog();
  ExpectPassingFirstTest(outcome, log);

  const std::string output = PlayerOutput(log);
  ASSERT_GE(output.size(), kSpewBytes);
  EXPECT_TRUE(output.compare(0, kSpewBytes, simboard::SpewText(kSpewBytes)) == 0);
  EXPECT_TRUE(std::regex_match(output.substr(kSpewBytes),
                               std::regex("tvgplay: TVG unit 1 plays 10 images at 85 Hz\n"
                                          "tvgplay: TVG unit 1 played [0-9]+ frames\n\n")))
      << output.substr(kSpewBytes);
  EXPECT_THAT(log.text, testing::Not(testing::HasSubstr("player diagnostics")));
}

struct EarlyEndCase : NamedCase {
  std::string fault;
  bool capture_passes;             // it ended only once the capture had its frames
  const char *how;                 // how it ended, as the log and the failure say
  std::string player_stderr = "";  // what it wrote there, which the failed test's log shows
};

class PlayerEndingBeforeTheStop : public Player,
                                  public testing::WithParamInterface<EarlyEndCase> {};

// A player started to play without end must not end by itself: the test
// fails, and the log says how the player ended, after its output.
TEST_P(PlayerEndingBeforeTheStop, FailsTheTestAndSaysHow) {
  const EarlyEndCase &row = GetParam();
  // Written at start-up, before the player's own fault strikes.
  const std::string warning =
      row.player_stderr.empty() ? "" : "tvgplay:stderr=" + row.player_stderr + ";";
  const Outcome outcome = RunFirstTest(warning + row.fault);
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  const std::string standard_error =
      row.player_stderr.empty() ? ""
                                : "Standard error of './tvgplay':\n" + row.player_stderr + "\n\n";
  const std::string ended =
      std::string("'./tvgplay' ended before it was stopped: ") + row.how + ".";
  const RunLogFile log = OnlyLog();
  const Capture capture{kTvgtest256, TempDirOf(log)};
  if (row.capture_passes) {
    EXPECT_THAT(outcome.report.tests[0].failures, ElementsAre(Explicit(ended)));
    EXPECT_THAT(Summaries(log.log), ElementsAreArray(PassingLog(capture)));
    ExpectPlayerOutput(log, capture.units, true, standard_error + ended + "\n");
  } else {
    EXPECT_THAT(outcome.report.tests[0].failures,
                ElementsAre(FailureCase("error", "./grab", "error: timeout waiting for frame"),
                            NoNewFatalFailure("RunCommand(cmd_grab)"), Explicit(ended),
                            RunGrabTestFailure(kTvgtest256)));
    EXPECT_THAT(Summaries(log.log),
                ElementsAreArray(Concatenated(
                    ConfiguredLog(capture),
                    {CutShort(capture.grab()), BackgroundCutShort(capture.tvgplay())})));
    EXPECT_EQ("\n" + standard_error + ended + "\n", PlayerOutput(log));
  }
  EXPECT_EQ("", log.log.unparsed);
}

INSTANTIATE_TEST_SUITE_P(Ends, PlayerEndingBeforeTheStop,
                         testing::Values(EarlyEndCase{{"WithStatusAfterTheCapture"},
                                                      "tvgplay:early-exit=3" + kHoldTheStop,
                                                      true,
                                                      "it ended with exit status 3",
                                                      "player lost its frame clock"},
                                         EarlyEndCase{{"BySignalAfterTheCapture"},
                                                      "tvgplay:early-signal=11" + kHoldTheStop,
                                                      true,
                                                      "it was killed by signal 11 (SIGSEGV)"},
                                         EarlyEndCase{{"WithStatusAtStart"},
                                                      "tvgplay:exit=3",
                                                      false,
                                                      "it ended with exit status 3"},
                                         EarlyEndCase{{"CrashingAtStart"},
                                                      "tvgplay:signal=11",
                                                      false,
                                                      "it was killed by signal 11 (SIGSEGV)",
                                                      "player lost its frame clock"}),
                         CaseName());

constexpr size_t kMebibyte = 1024 * 1024;

// What the log keeps of a stream: all of it up to two MiB, else the first
// and the last MiB around a line that counts what was left out.
std::string Kept(const std::string &stream, const std::string &stream_name) {
  if (stream.size() <= 2 * kMebibyte) {
    return stream;
  }
  return stream.substr(0, kMebibyte) + "\n[... " + std::to_string(stream.size() - 2 * kMebibyte) +
         " bytes of " + stream_name + " left out ...]\n" + stream.substr(stream.size() - kMebibyte);
}

// What the spew faults print: the simulated tools write 64 KiB pieces, each
// one spew_text of its size.
std::string SpewPrinted(size_t bytes) {
  constexpr size_t kPiece = 64 * 1024;
  std::string printed;
  for (size_t left = bytes; left > 0; left -= std::min(left, kPiece)) {
    printed += simboard::SpewText(std::min(left, kPiece));
  }
  return printed;
}

// The player's summary line as it printed it ("" when there is none).
std::string SummaryLineIn(const std::string &output) {
  const std::string start = "tvgplay: TVG unit 1 played ";
  const size_t at = output.rfind(start);
  if (at == std::string::npos) {
    return "";
  }
  return output.substr(at, output.find('\n', at) + 1 - at);
}

// Where two long texts first differ, instead of both texts.
std::string FirstDifference(const std::string &expected, const std::string &actual) {
  const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const size_t at = static_cast<size_t>(differ.first - expected.begin());
  return "expected " + std::to_string(expected.size()) + " bytes, got " +
         std::to_string(actual.size()) + "; first difference at byte " + std::to_string(at) +
         ": expected \"" + expected.substr(at, 40) + "\", got \"" + actual.substr(at, 40) + "\"";
}

struct SpewCase : NamedCase {
  size_t bytes;  // printed on each stream before the player plays
};

class PlayerSpewing : public Player, public testing::WithParamInterface<SpewCase> {};

// Both streams are read while the player plays, so it never stalls the
// capture. The capture fails once it has its frames: the log of a failed
// test shows both streams, each within the bound.
TEST_P(PlayerSpewing, FailedTestKeepsBothStreamsWithinTheBound) {
  const std::string bytes = std::to_string(GetParam().bytes);
  const Outcome outcome = RunFirstTest("tvgplay:spew=" + bytes + ";tvgplay:spew-err=" + bytes +
                                       ";grab:stdout=frame store error");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  EXPECT_THAT(
      outcome.report.tests[0].failures,
      ElementsAre(FailureCase("error", "./grab", "frame store error"),
                  NoNewFatalFailure("RunCommand(cmd_grab)"), RunGrabTestFailure(kTvgtest256)));
  const RunLogFile log = OnlyLog();

  const std::string output = PlayerOutput(log);
  const std::string spew = SpewPrinted(GetParam().bytes);
  const std::string out =
      spew + "tvgplay: TVG unit 1 plays 10 images at 85 Hz\n" + SummaryLineIn(output);
  const std::string expected = Kept(out, "standard output") + "\nStandard error of './tvgplay':\n" +
                               Kept(spew, "standard error") +
                               "\n'./tvgplay' was stopped by the program.\n";
  EXPECT_TRUE(expected == output) << FirstDifference(expected, output);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayerSpewing,
                         testing::Values(SpewCase{{"OneMebibyteEach"}, kMebibyte},
                                         SpewCase{{"ThreeMebibytesEach"}, 3 * kMebibyte}),
                         CaseName());

// A player that cannot start: missing, or a script whose interpreter is.
struct UnstartablePlayerCase : NamedCase {
  std::string script;  // empty: no ./tvgplay at all
  std::string reason;
};

class UnstartablePlayer : public Player,
                          public testing::WithParamInterface<UnstartablePlayerCase> {};

// The capture waits for frames that never come and reports a timeout; the
// log says why the player did not start.
TEST_P(UnstartablePlayer, TimesTheCaptureOut) {
  scratch.RemoveFromRunDir("tvgplay");
  if (!GetParam().script.empty()) {
    scratch.WriteScript("tvgplay", GetParam().script);
  }
  const Outcome outcome = RunFirstTest("");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  EXPECT_THAT(
      outcome.report.tests[0].failures,
      ElementsAre(FailureCase("error", "./grab", "error: timeout waiting for frame"),
                  NoNewFatalFailure("RunCommand(cmd_grab)"), RunGrabTestFailure(kTvgtest256)));

  const RunLogFile log = OnlyLog();
  const Capture capture{kTvgtest256, TempDirOf(log)};
  EXPECT_THAT(Summaries(log.log),
              ElementsAreArray(
                  Concatenated(ConfiguredLog(capture),
                               {CutShort(capture.grab()), BackgroundCutShort(capture.tvgplay())})));
  ASSERT_GE(log.log.blocks.size(), 2u);
  EXPECT_THAT(log.log.blocks[log.log.blocks.size() - 2].output,
              testing::HasSubstr("timeout waiting for frame"));
  EXPECT_EQ("\n'./tvgplay' could not be started: " + GetParam().reason + ".\n", PlayerOutput(log));
  EXPECT_THAT(ReadJournal(scratch.host_dir()), testing::Not(testing::Contains(capture.tvgplay())));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnstartablePlayer,
    testing::Values(UnstartablePlayerCase{{"Missing"}, "", "No such file or directory"},
                    UnstartablePlayerCase{{"InterpreterMissing"},
                                          "#!/nonexistent/sh -e\nexit 0\n",
                                          "No such file or directory; the file exists, its "
                                          "interpreter /nonexistent/sh does not"}),
    CaseName());

// With a capture that passes anyway, the stop finds a player that never
// started: terminate and the final wait fail.
TEST_F(Player, MissingPlayerFailsTheStop) {
  scratch.RemoveFromRunDir("tvgplay");
  const Outcome outcome = RunFirstTest("grab:exit=0");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  const std::string never_started = "Expected: (retval) >= (0), actual: -22 vs 0";
  EXPECT_THAT(
      outcome.report.tests[0].failures,
      ElementsAre(never_started + "\nFailed to terminate background process.", never_started,
                  NoNewFatalFailure("ImageStreamStop(background_process, cmd_endtime)"),
                  RunGrabTestFailure(kTvgtest256)));

  const RunLogFile log = OnlyLog();
  const Capture capture{kTvgtest256, TempDirOf(log)};
  EXPECT_THAT(Summaries(log.log),
              ElementsAreArray(
                  Concatenated(ConfiguredLog(capture),
                               {Finished(capture.grab()), BackgroundCutShort(capture.tvgplay())})));
  EXPECT_EQ("'./tvgplay' could not be started: No such file or directory.\n", PlayerOutput(log));
  EXPECT_EQ("", log.log.unparsed);
}

}  // namespace
}  // namespace e2e
