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

const char* const kTools[] = {"fwinfo", "mkframes", "tvgconf", "grabconf", "tvgplay", "grab"};

const std::vector<std::string> kFwinfoArgs{"-u", "1"};

class FaultTest : public testing::Test {
 protected:
  PrivateHost host;
  CaptureSteps steps{host};
};

class FaultForEveryTool : public FaultTest, public testing::WithParamInterface<const char*> {};

TEST_P(FaultForEveryTool, ExitLeavesAtOnceSilentlyAfterTheJournalLine) {
  ToolRun run = run_tool(GetParam(), {"-u", "1"}, std::string(GetParam()) + ":exit=42");
  EXPECT_EQ(run.exit_code, 42);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(host.journal(),
              testing::ElementsAre(std::vector<std::string>{tool_path(GetParam()), "-u", "1"}));
}

TEST_P(FaultForEveryTool, MalformedVariableIsAnError) {
  ToolRun run = run_tool(GetParam(), {"-u", "1"}, "grab:exit=3;tvgplay:explode");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "error: malformed SIMBOARD_FAULT item 'tvgplay:explode': unknown action "
            "'explode'\n");
}

INSTANTIATE_TEST_SUITE_P(Tools, FaultForEveryTool, testing::ValuesIn(kTools));

TEST_F(FaultTest, OtherProgramsFaultsLeaveAToolAlone) {
  ToolRun run = run_tool("fwinfo", kFwinfoArgs, "grab:exit=3;tvgplay:hang;mkframes:no-list");
  expect_clean_success(run, "fwinfo");
  EXPECT_THAT(run.out, HasSubstr("TVG image simulator"));
}

TEST_F(FaultTest, PrintedLinesComeFirstThenTheToolWorks) {
  ToolRun run = run_tool("fwinfo", kFwinfoArgs,
                         "fwinfo:stdout=Unable to open device;fwinfo:stderr=Warning: hot");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, testing::StartsWith("Unable to open device\nboard: TVG image simulator"));
  EXPECT_EQ(run.err, "Warning: hot\n");
}

TEST_F(FaultTest, SpewPrintsExactlyThatManyKeywordFreeBytes) {
  std::string plain = run_tool("fwinfo", kFwinfoArgs).out;
  ToolRun run = run_tool("fwinfo", kFwinfoArgs, "fwinfo:spew=300000;fwinfo:spew-err=70001");
  expect_clean_success(run, "fwinfo");
  EXPECT_EQ(run.out.size(), 300000 + plain.size());
  EXPECT_EQ(run.out.substr(300000), plain);
  EXPECT_EQ(run.err.size(), 70001u);
}

TEST_F(FaultTest, PlayerSpewsAtStartUpThenPlays) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.start_player("1", "tvgplay:spew=100000");
  expect_clean_success(steps.grab("0", "5"), "grab");
  ToolRun played = player->stop();
  EXPECT_EQ(played.exit_code, 0);
  ASSERT_GT(played.out.size(), 100000u);
  EXPECT_THAT(played.out.substr(100000), testing::StartsWith("tvgplay: TVG unit 1 plays"));
  EXPECT_THAT(LinesWithAnyKeyword(played.out, FailureKeywords()), IsEmpty());
}

TEST_F(FaultTest, HangSleepsUntilTerminated) {
  BackgroundTool hung("fwinfo", kFwinfoArgs, host.work_file("fwinfo"), "fwinfo:hang");
  EXPECT_FALSE(hung.ended_within(300ms));
  ToolRun run = hung.stop();
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_EQ(run.out, "");
}

TEST_F(FaultTest, IgnoreTermKeepsThePlayerPlayingUntilKilled) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.start_player("1", "tvgplay:ignore-term");
  expect_clean_success(steps.grab("0", "5"), "grab");
  player->send(SIGTERM);
  EXPECT_FALSE(player->ended_within(300ms));
  expect_clean_success(steps.grab("0", "5"), "grab after SIGTERM");
  EXPECT_EQ(player->stop(100ms).signal, SIGKILL);
}

TEST_F(FaultTest, IgnoreTermLetsAToolRunToCompletionNormally) {
  ToolRun run = run_tool("fwinfo", kFwinfoArgs, "fwinfo:ignore-term");
  expect_clean_success(run, "fwinfo");
  EXPECT_THAT(run.out, HasSubstr("serial number"));
}

TEST_F(FaultTest, IgnoreTermKeepsAGrabCapturing) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  // The printed line comes after ignore-term has taken effect.
  BackgroundTool grab("grab", steps.grab_args("0", "100"), host.work_file("grab"),
                      "grab:ignore-term;grab:stdout=ready");
  ASSERT_TRUE(grab.printed_within("ready\n", 5s));
  EXPECT_FALSE(grab.ended_within(300ms)) << "100 frames at 85 Hz take more than a second";
  grab.send(SIGTERM);
  ToolRun run = grab.result();
  expect_clean_success(run, "grab");
  EXPECT_THAT(run.out, HasSubstr("captured 100 frames"));
  EXPECT_EQ(player->stop().exit_code, 0);
}

TEST_F(FaultTest, IgnoreTermKeepsAHangingToolAsleepUntilKilled) {
  BackgroundTool hung("fwinfo", kFwinfoArgs, host.work_file("fwinfo"),
                      "fwinfo:ignore-term;fwinfo:stdout=ready;fwinfo:hang");
  ASSERT_TRUE(hung.printed_within("ready\n", 5s));
  hung.send(SIGTERM);
  EXPECT_FALSE(hung.ended_within(300ms));
  EXPECT_EQ(hung.stop(100ms).signal, SIGKILL);
}

struct EarlyEnd : NamedCase {
  const char* fault;
  int exit_code;  // -1 when it dies by a signal
  int signal;
};

class EarlyEndingPlayer : public FaultTest, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(EarlyEndingPlayer, EndsWithTheCaptureItCompletesAsAsked) {
  // The large frames of this profile make the player's end take longest.
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kStdMono14));
  std::unique_ptr<BackgroundTool> player = steps.start_player("1", GetParam().fault);
  ToolRun grab = steps.grab("0", "50");
  expect_clean_success(grab, "grab");
  EXPECT_THAT(grab.out, HasSubstr("captured 50 frames"));
  // Whoever stops the player once grab is done must find it ended.
  EXPECT_FALSE(player->running()) << "grab returned before the player had ended";
  ASSERT_TRUE(player->ended_within(1s));
  ToolRun played = player->result();
  EXPECT_EQ(played.exit_code, GetParam().exit_code);
  EXPECT_EQ(played.signal, GetParam().signal);
  EXPECT_THAT(played.out, testing::ContainsRegex("^tvgplay: TVG unit 1 plays .*\n"
                                                 "tvgplay: TVG unit 1 played [0-9]+ frames\n$"));
  EXPECT_EQ(played.err, "");
}

TEST_P(EarlyEndingPlayer, StoppedBeforeTheCaptureEndsLikeAnyPlayer) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.start_player("1", GetParam().fault);
  ASSERT_TRUE(player->printed_within(" plays ", 5s));
  ToolRun played = player->stop();
  EXPECT_EQ(played.exit_code, 0);
  EXPECT_THAT(played.out, testing::EndsWith(" frames\n"));
}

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
  ToolRun run = run_tool("grab", {}, "grab:signal=" + std::to_string(GetParam()));
  EXPECT_EQ(run.signal, GetParam());
  EXPECT_EQ(run.exit_code, -1);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalFault, testing::Values(SIGKILL, SIGABRT, SIGTERM, SIGSEGV));

TEST_F(FaultTest, NoListWritesTheImagesButNotTheList) {
  ToolRun run = run_tool("mkframes", steps.mkframes_args(kTvgTest256), "mkframes:no-list");
  expect_clean_success(run, "mkframes");
  EXPECT_TRUE(file_exists(host.work_file("image_009.pgm")));
  EXPECT_FALSE(file_exists(steps.list_path()));
}

}  // namespace
}  // namespace simboard_test
