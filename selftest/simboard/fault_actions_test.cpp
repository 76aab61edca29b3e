// Every SIMBOARD_FAULT action makes its program misbehave as asked, and
// only that program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "capture_steps.h"
#include "case_name.h"
#include "failure_keywords.h"
#include "screening_model.h"

namespace simboard_test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::IsEmpty;

const char *const kTools[] = {"fwinfo", "mkframes", "tvgconf", "grabconf", "tvgplay", "grab"};

const std::vector<std::string> kFwinfoArgs{"-u", "1"};

class FaultTest : public testing::Test {
 protected:
  PrivateHost host;
  // steps refers to host, so host has to stay the first of the two.
  CaptureSteps steps{host};
};

class FaultForEveryTool : public FaultTest, public testing::WithParamInterface<const char *> {};

TEST_P(FaultForEveryTool, ExitLeavesAtOnceSilentlyAfterTheJournalLine) {
  // The same two arguments go to each tool, though mkframes, for one, normally takes many more.
  // The empty error stream shows that the exit comes before the tool can complain about them.
  ToolRun run = RunTool(GetParam(), {"-u", "1"}, std::string(GetParam()) + ":exit=42");
  EXPECT_EQ(run.exit_code, 42);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(host.Journal(),
              testing::ElementsAre(std::vector<std::string>{ToolPath(GetParam()), "-u", "1"}));
}

TEST_P(FaultForEveryTool, MalformedVariableIsAnError) {
  // The bad item concerns tvgplay, yet each tool refuses the variable, because it is read as a
  // whole. Even grab, whose own item is valid, reports the error instead of silently exiting with
  // 3.
  ToolRun run = RunTool(GetParam(), {"-u", "1"}, "grab:exit=3;tvgplay:explode");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "error: malformed SIMBOARD_FAULT item 'tvgplay:explode': unknown action "
            "'explode'\n");
}

INSTANTIATE_TEST_SUITE_P(Tools, FaultForEveryTool, testing::ValuesIn(kTools));

TEST_F(FaultTest, OtherProgramsFaultsLeaveAToolAlone) {
  ToolRun run = RunTool("fwinfo", kFwinfoArgs, "grab:exit=3;tvgplay:hang;mkframes:no-list");
  ExpectCleanSuccess(run, "fwinfo");
  EXPECT_THAT(run.out, HasSubstr("TVG image simulator"));
}

TEST_F(FaultTest, PrintedLinesComeFirstThenTheToolWorks) {
  // "Unable" and "Warning" are failure keywords, so ExpectCleanSuccess would not pass here and the
  // exit code is checked alone.
  ToolRun run = RunTool("fwinfo", kFwinfoArgs,
                        "fwinfo:stdout=Unable to open device;fwinfo:stderr=Warning: hot");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, testing::StartsWith("Unable to open device\nboard: TVG image simulator"));
  EXPECT_EQ(run.err, "Warning: hot\n");
}

TEST_F(FaultTest, SpewPrintsExactlyThatManyKeywordFreeBytes) {
  // A run without a fault gives the tool's own output, against which the spewed run is measured:
  // 300000 extra bytes first, then the same text.
  std::string plain = RunTool("fwinfo", kFwinfoArgs).out;
  ToolRun run = RunTool("fwinfo", kFwinfoArgs, "fwinfo:spew=300000;fwinfo:spew-err=70001");
  ExpectCleanSuccess(run, "fwinfo");
  EXPECT_EQ(run.out.size(), 300000 + plain.size());
  EXPECT_EQ(run.out.substr(300000), plain);
  EXPECT_EQ(run.err.size(), 70001u);
}

TEST_F(FaultTest, PlayerSpewsAtStartUpThenPlays) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer("1", "tvgplay:spew=100000");
  ExpectCleanSuccess(steps.Grab("0", "5"), "grab");
  ToolRun played = player->Stop();
  EXPECT_EQ(played.exit_code, 0);
  // The check is fatal because substr throws when its start lies beyond the end of the string.
  ASSERT_GT(played.out.size(), 100000u);
  EXPECT_THAT(played.out.substr(100000), testing::StartsWith("tvgplay: TVG unit 1 plays"));
  EXPECT_THAT(LinesWithAnyKeyword(played.out, FailureKeywords()), IsEmpty());
}

TEST_F(FaultTest, HangSleepsUntilTerminated) {
  BackgroundTool hung("fwinfo", kFwinfoArgs, host.WorkFile("fwinfo"), "fwinfo:hang");
  EXPECT_FALSE(hung.EndedWithin(300ms));
  ToolRun run = hung.Stop();
  // The tool dies by the signal itself, so the default action of SIGTERM still applies while it
  // hangs.
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_EQ(run.out, "");
}

TEST_F(FaultTest, IgnoreTermKeepsThePlayerPlayingUntilKilled) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer("1", "tvgplay:ignore-term");
  // A finished capture shows that the player has started and is playing before SIGTERM is sent to
  // it.
  ExpectCleanSuccess(steps.Grab("0", "5"), "grab");
  player->Send(SIGTERM);
  EXPECT_FALSE(player->EndedWithin(300ms));
  // A second capture proves that the player still delivers frames, which its mere survival would
  // not.
  ExpectCleanSuccess(steps.Grab("0", "5"), "grab after SIGTERM");
  // Stop waits 100 ms for the player to end and then kills it, so the signal reported is SIGKILL.
  EXPECT_EQ(player->Stop(100ms).signal, SIGKILL);
}

TEST_F(FaultTest, IgnoreTermLetsAToolRunToCompletionNormally) {
  ToolRun run = RunTool("fwinfo", kFwinfoArgs, "fwinfo:ignore-term");
  ExpectCleanSuccess(run, "fwinfo");
  EXPECT_THAT(run.out, HasSubstr("serial number"));
}

TEST_F(FaultTest, IgnoreTermKeepsAGrabCapturing) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  // The printed line comes after ignore-term has taken effect.
  BackgroundTool grab("grab", steps.GrabArgs("0", "100"), host.WorkFile("grab"),
                      "grab:ignore-term;grab:stdout=ready");
  ASSERT_TRUE(grab.PrintedWithin("ready\n", 5s));
  // 100 frames at 85 Hz last about 1.18 s, so after 300 ms the capture is still under way and
  // SIGTERM arrives in the middle of it.
  EXPECT_FALSE(grab.EndedWithin(300ms)) << "100 frames at 85 Hz take more than a second";
  grab.Send(SIGTERM);
  ToolRun run = grab.Result();
  ExpectCleanSuccess(run, "grab");
  EXPECT_THAT(run.out, HasSubstr("captured 100 frames"));
  EXPECT_EQ(player->Stop().exit_code, 0);
}

TEST_F(FaultTest, IgnoreTermKeepsAHangingToolAsleepUntilKilled) {
  // The items take effect in the order given: SIGTERM is ignored first, then "ready" is printed,
  // then the tool hangs. With the hang placed first, the line waited for below would not come.
  BackgroundTool hung("fwinfo", kFwinfoArgs, host.WorkFile("fwinfo"),
                      "fwinfo:ignore-term;fwinfo:stdout=ready;fwinfo:hang");
  ASSERT_TRUE(hung.PrintedWithin("ready\n", 5s));
  hung.Send(SIGTERM);
  EXPECT_FALSE(hung.EndedWithin(300ms));
  EXPECT_EQ(hung.Stop(100ms).signal, SIGKILL);
}

// What a player with an early-ending fault should report: either an exit code with signal 0, or
// exit code -1 with the signal that ended it.
struct EarlyEnd : NamedCase {
  const char *fault;
  int exit_code;  // -1 when it dies by a signal
  int signal;
};

class EarlyEndingPlayer : public FaultTest, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(EarlyEndingPlayer, EndsWithTheCaptureItCompletesAsAsked) {
  // The large frames of this profile make the player's end take longest.
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kStdMono14));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer("1", GetParam().fault);
  // Loading these images can take a busy machine longer than grab's wait
  // for a first frame.
  ASSERT_TRUE(player->PrintedWithin(" plays ", 30s));
  // Completing this capture is what sets off the player's end; until then it plays like one
  // without a fault.
  ToolRun grab = steps.Grab("0", "50");
  ExpectCleanSuccess(grab, "grab");
  EXPECT_THAT(grab.out, HasSubstr("captured 50 frames"));
  // Whoever stops the player once grab is done must find it ended.
  EXPECT_FALSE(player->Running()) << "grab returned before the player had ended";
  // Fatal, so that Result is asked only of a player known to have ended.
  ASSERT_TRUE(player->EndedWithin(1s));
  ToolRun played = player->Result();
  EXPECT_EQ(played.exit_code, GetParam().exit_code);
  EXPECT_EQ(played.signal, GetParam().signal);
  // The output is exactly two lines. The closing "played" line must be there even when the player
  // ends by SIGKILL, so it has to be written out before the signal.
  EXPECT_THAT(played.out, testing::ContainsRegex("^tvgplay: TVG unit 1 plays .*\n"
                                                 "tvgplay: TVG unit 1 played [0-9]+ frames\n$"));
  EXPECT_EQ(played.err, "");
}

TEST_P(EarlyEndingPlayer, StoppedBeforeTheCaptureEndsLikeAnyPlayer) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer("1", GetParam().fault);
  ASSERT_TRUE(player->PrintedWithin(" plays ", 5s));
  ToolRun played = player->Stop();
  // No capture was completed, so the fault has not come into play: even early-exit=3 and the
  // signal cases end with status 0 here.
  EXPECT_EQ(played.exit_code, 0);
  EXPECT_THAT(played.out, testing::EndsWith(" frames\n"));
}

// Without a value early-exit means status 0. Signals are given by number: 9 is SIGKILL, 6 is
// SIGABRT and 15 is SIGTERM. When both kinds are set, the signal decides and status 4 is not seen.
INSTANTIATE_TEST_SUITE_P(
    Endings, EarlyEndingPlayer,
    testing::Values(EarlyEnd{"ExitWithoutValue", "tvgplay:early-exit", 0, 0},
                    EarlyEnd{"ExitStatus", "tvgplay:early-exit=3", 3, 0},
                    EarlyEnd{"ExitStatusZero", "tvgplay:early-exit=0", 0, 0},
                    EarlyEnd{"SignalKill", "tvgplay:early-signal=9", -1, SIGKILL},
                    EarlyEnd{"SignalAbort", "tvgplay:early-signal=6", -1, SIGABRT},
                    EarlyEnd{"SignalWinsOverExit", "tvgplay:early-exit=4;tvgplay:early-signal=15",
                             -1, SIGTERM}),
    CaseName());

class SignalFault : public FaultTest, public testing::WithParamInterface<int> {};

TEST_P(SignalFault, ToolDiesByThatSignal) {
  // grab gets no arguments at all, so the signal has to strike before they are examined.
  ToolRun run = RunTool("grab", {}, "grab:signal=" + std::to_string(GetParam()));
  EXPECT_EQ(run.signal, GetParam());
  EXPECT_EQ(run.exit_code, -1);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalFault, testing::Values(SIGKILL, SIGABRT, SIGTERM, SIGSEGV));

TEST_F(FaultTest, NoListWritesTheImagesButNotTheList) {
  ToolRun run = RunTool("mkframes", steps.MkframesArgs(kTvgTest256), "mkframes:no-list");
  ExpectCleanSuccess(run, "mkframes");
  // The ten images are numbered from 000, so image_009 is the last one. The run still counts as a
  // success, which means a caller learns of the missing list only by looking for the file.
  EXPECT_TRUE(FileExists(host.WorkFile("image_009.pgm")));
  EXPECT_FALSE(FileExists(steps.ListPath()));
}

}  // namespace
}  // namespace simboard_test
