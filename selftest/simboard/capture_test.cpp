// The tools run by hand in capture order: frames played by the simulator
// reach the grabber, and unit mix-ups, configuration mismatches and a
// missing player fail as they would on a lab host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "case_name.h"
#include "capture_steps.h"

namespace simboard_test {
namespace {

using testing::HasSubstr;

class CaptureTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_THAT(host.temporary_leftovers(), testing::IsEmpty()); }

  PrivateHost host;
  CaptureSteps steps{host};
};

class CaptureByProfile : public CaptureTest, public testing::WithParamInterface<Profile> {};

TEST_P(CaptureByProfile, CapturesTheFramesPlayedWhileItRuns) {
  const Profile& profile = GetParam();
  ASSERT_NO_FATAL_FAILURE(steps.prepare(profile));
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  ToolRun grab = steps.grab();
  ToolRun played = player->stop();

  expect_clean_success(grab, "grab");
  EXPECT_THAT(grab.out, HasSubstr("captured 201 frames of " + std::string(profile.width) +
                                  "x" + profile.height + " at " + profile.depth + " bits"));
  expect_clean_success(played, "tvgplay");
  EXPECT_THAT(played.out, testing::ContainsRegex("played [0-9]+ frames\n$"));
  EXPECT_LE(std::count(played.out.begin(), played.out.end(), '\n'), 3);
}

TEST_P(CaptureByProfile, EveryToolReceivedExactlyItsArguments) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(GetParam()));
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  expect_clean_success(steps.grab("0", "1"), "grab");
  player->stop();
  auto with_path = [](const char* tool, std::vector<std::string> args) {
    args.insert(args.begin(), tool_path(tool));
    return args;
  };
  EXPECT_THAT(host.journal(),
              testing::UnorderedElementsAre(
                  with_path("mkframes", steps.mkframes_args(GetParam())),
                  with_path("tvgconf", steps.tvgconf_args(GetParam())),
                  with_path("grabconf", steps.grabconf_args(GetParam())),
                  with_path("tvgplay", steps.tvgplay_args()),
                  with_path("grab", steps.grab_args("0", "1"))));
}

INSTANTIATE_TEST_SUITE_P(Profiles, CaptureByProfile, testing::Values(kTvgTest256, kStdMono14),
                         CaseName());

TEST_F(CaptureTest, GrabWithoutAPlayerTimesOut) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  ToolRun grab = steps.grab();
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_EQ(grab.err, "error: timeout waiting for frame\n");
}

TEST_F(CaptureTest, FramesPlayedBeforeTheCaptureDoNotCount) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  ToolRun once = run_tool("tvgplay", {"-u", "1", "-l", "1", "-i", steps.list_path()});
  expect_clean_success(once, "tvgplay");
  EXPECT_THAT(once.out, HasSubstr("played 10 frames"));
  EXPECT_EQ(steps.grab("0", "1").err, "error: timeout waiting for frame\n");
}

TEST_F(CaptureTest, CaptureFollowsAPlayerStartedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  expect_clean_success(run_tool("tvgplay", {"-u", "1", "-l", "1", "-i", steps.list_path()}),
                       "earlier tvgplay");
  BackgroundTool grab("grab", steps.grab_args("0", "20"), host.work_file("grab"));
  EXPECT_FALSE(grab.ended_within(std::chrono::milliseconds(300)));
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  ToolRun captured = grab.result();
  expect_clean_success(captured, "grab");
  EXPECT_THAT(captured.out, HasSubstr("captured 20 frames"));
}

TEST_F(CaptureTest, DamagedImageIsACorruptedFrame) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::string image = host.work_file("image_004.pgm");
  std::string pixels = read_text(image);
  pixels[pixels.size() / 2] ^= 0x40;
  write_text(image, pixels);
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  ToolRun grab = steps.grab();
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_THAT(grab.err, testing::MatchesRegex("error: frame [0-9]+ is corrupted \\(image 4 of 10\\)\n"));
}

TEST_F(CaptureTest, ImagesPlayedOutOfOrderAreAnError) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  write_text(steps.list_path(), host.work_file("image_000.pgm") + "\n" +
                                    host.work_file("image_002.pgm") + "\n");
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  ToolRun grab = steps.grab();
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_THAT(grab.err, testing::MatchesRegex(
                            "error: frame [0-9]+ shows image [02] of 10 where image [13] of 10 belongs\n"));
}

TEST_F(CaptureTest, SimulatorAndGrabberWithDifferentProfilesFail) {
  expect_clean_success(run_tool("mkframes", steps.mkframes_args(kStdMono14)), "mkframes");
  expect_clean_success(run_tool("tvgconf", steps.tvgconf_args(kStdMono14)), "tvgconf");
  expect_clean_success(run_tool("grabconf", steps.grabconf_args(kTvgTest256)), "grabconf");
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  ToolRun grab = steps.grab();
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_EQ(grab.err,
            "error: frames arriving are 1024x1024 at 14 bits, but R7 unit 0 is "
            "configured for 256x256 at 8 bits\n");
}

TEST_F(CaptureTest, PlayerRefusesImagesOfAnotherGeometry) {
  expect_clean_success(run_tool("mkframes", steps.mkframes_args(kTvgTest256)), "mkframes");
  expect_clean_success(run_tool("tvgconf", steps.tvgconf_args(kStdMono14)), "tvgconf");
  ToolRun play = run_tool("tvgplay", steps.tvgplay_args());
  EXPECT_NE(play.exit_code, 0);
  EXPECT_THAT(play.err, HasSubstr("image_000.pgm is 256x256 at 8 bits, but TVG unit 1 is "
                                  "configured for 1024x1024 at 14 bits"));
}

TEST_F(CaptureTest, PlayerOnAnUnwiredSimulatorLeavesTheGrabberWaiting) {
  host.describe_host("board r7 0 1 1.0\nboard tvg 1 2 1.0\nboard tvg 2 3 1.0\nwire 1 0\n");
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  expect_clean_success(run_tool("tvgconf", steps.tvgconf_args(kTvgTest256, "2")), "tvgconf");
  std::unique_ptr<BackgroundTool> player = steps.start_player("2");
  EXPECT_EQ(steps.grab().err, "error: timeout waiting for frame\n");
  EXPECT_TRUE(player->running());
}

TEST_F(CaptureTest, GrabberWhoseInputIsNotWiredTimesOut) {
  host.describe_host("board r7 0 1 1.0\nboard tvg 1 2 1.0\nboard r7 2 3 1.0\nwire 1 0\n");
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  expect_clean_success(run_tool("grabconf", steps.grabconf_args(kTvgTest256, "2")), "grabconf");
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  EXPECT_EQ(steps.grab("2").err, "error: timeout waiting for frame\n");
}

TEST_F(CaptureTest, GrabOnTheSimulatorsUnitFails) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  ToolRun grab = steps.grab("1");
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_THAT(grab.err, HasSubstr("error: wrong board at unit 1"));
}

TEST_F(CaptureTest, UnconfiguredBoardsAreRefused) {
  expect_clean_success(run_tool("mkframes", steps.mkframes_args(kTvgTest256)), "mkframes");
  ToolRun play = run_tool("tvgplay", steps.tvgplay_args());
  EXPECT_EQ(play.err, "error: TVG unit 1 is not configured yet (run tvgconf)\n");
  ToolRun grab = steps.grab();
  EXPECT_EQ(grab.err, "error: R7 unit 0 is not configured yet (run grabconf)\n");
}

TEST_F(CaptureTest, OutputStaysOffWithoutTheSwitch) {
  expect_clean_success(run_tool("mkframes", steps.mkframes_args(kTvgTest256)), "mkframes");
  std::vector<std::string> args = steps.tvgconf_args(kTvgTest256);
  args.pop_back();  // -s
  ToolRun conf = run_tool("tvgconf", args);
  expect_clean_success(conf, "tvgconf");
  EXPECT_THAT(conf.out, HasSubstr("output off"));
  EXPECT_THAT(run_tool("tvgplay", steps.tvgplay_args()).err, HasSubstr("switched off"));
}

TEST_F(CaptureTest, SecondPlayerOnOneSimulatorIsRefused) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  expect_clean_success(steps.grab("0", "1"), "grab");  // the first one plays
  ToolRun second = run_tool("tvgplay", steps.tvgplay_args());
  EXPECT_EQ(second.err, "error: TVG unit 1 is busy in another process\n");
  EXPECT_EQ(player->stop().exit_code, 0);
}

TEST_F(CaptureTest, FailedConfigurationKeepsTheBoardsSetup) {
  ASSERT_NO_FATAL_FAILURE(steps.prepare(kTvgTest256));
  std::string bad = host.work_file("bad.cfg");
  write_text(bad, "width = 1024\nheight = 1024\n");
  ToolRun conf = run_tool("grabconf", {"-u", "0", "-f", bad});
  EXPECT_THAT(conf.err, HasSubstr("depth is missing"));
  std::unique_ptr<BackgroundTool> player = steps.start_player();
  expect_clean_success(steps.grab("0", "5"), "grab");
}

}  // namespace
}  // namespace simboard_test
