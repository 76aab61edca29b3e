// The tools run by hand in capture order: frames played by the simulator
// reach the grabber, and unit mix-ups, configuration mismatches and a
// missing player fail as they would on a lab host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "capture_steps.h"
#include "case_name.h"

namespace simboard_test {
namespace {

using testing::HasSubstr;

class CaptureTest : public testing::Test {
 protected:
  // TearDown runs after the test body, when players held in local variables are already destroyed,
  // but before host is, so its directory can still be searched for leftovers.
  void TearDown() override { EXPECT_THAT(host.TemporaryLeftovers(), testing::IsEmpty()); }

  // host must be declared before steps, because steps keeps a reference to it and members are
  // built in order of declaration.
  PrivateHost host;
  CaptureSteps steps{host};
};

class CaptureByProfile : public CaptureTest, public testing::WithParamInterface<Profile> {};

TEST_P(CaptureByProfile, CapturesTheFramesPlayedWhileItRuns) {
  const Profile &profile = GetParam();
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(profile));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  // The default of 201 frames is far more than the ten images, so the capture follows the list
  // through about twenty repeats.
  ToolRun grab = steps.Grab();
  // The player is stopped before anything is checked, since its closing "played" line is part of
  // what the checks read.
  ToolRun played = player->Stop();

  ExpectCleanSuccess(grab, "grab");
  EXPECT_THAT(grab.out, HasSubstr("captured 201 frames of " + std::string(profile.width) + "x" +
                                  profile.height + " at " + profile.depth + " bits"));
  ExpectCleanSuccess(played, "tvgplay");
  EXPECT_THAT(played.out, testing::ContainsRegex("played [0-9]+ frames\n$"));
  // The number of lines stays small however long the player ran, so there is no line per frame.
  EXPECT_LE(std::count(played.out.begin(), played.out.end(), '\n'), 3);
}

TEST_P(CaptureByProfile, EveryToolReceivedExactlyItsArguments) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(GetParam()));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  // One frame is enough here, as the test looks at the arguments and not at the pictures.
  ExpectCleanSuccess(steps.Grab("0", "1"), "grab");
  player->Stop();
  auto with_path = [](const char *tool, std::vector<std::string> args) {
    // A journal entry starts with the tool's path, which the argument builders leave out.
    args.insert(args.begin(), ToolPath(tool));
    return args;
  };
  // The order is left open because tvgplay and grab run side by side and either may write its
  // entry first.
  EXPECT_THAT(host.Journal(),
              testing::UnorderedElementsAre(with_path("mkframes", steps.MkframesArgs(GetParam())),
                                            with_path("tvgconf", steps.TvgconfArgs(GetParam())),
                                            with_path("grabconf", steps.GrabconfArgs(GetParam())),
                                            with_path("tvgplay", steps.TvgplayArgs()),
                                            with_path("grab", steps.GrabArgs("0", "1"))));
}

INSTANTIATE_TEST_SUITE_P(Profiles, CaptureByProfile, testing::Values(kTvgTest256, kStdMono14),
                         CaseName());

TEST_F(CaptureTest, GrabWithoutAPlayerTimesOut) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  ToolRun grab = steps.Grab();
  EXPECT_NE(grab.exit_code, 0);
  // Comparing the complete text also shows that nothing else was written to the error stream.
  EXPECT_EQ(grab.err, "error: timeout waiting for frame\n");
}

TEST_F(CaptureTest, FramesPlayedBeforeTheCaptureDoNotCount) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  // One pass over ten images gives ten frames. RunTool returns after the player has ended, so they
  // were all played before grab starts.
  ToolRun once = RunTool("tvgplay", {"-u", "1", "-l", "1", "-i", steps.ListPath()});
  ExpectCleanSuccess(once, "tvgplay");
  EXPECT_THAT(once.out, HasSubstr("played 10 frames"));
  EXPECT_EQ(steps.Grab("0", "1").err, "error: timeout waiting for frame\n");
}

TEST_F(CaptureTest, CaptureFollowsAPlayerStartedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  // This earlier run leaves already played frames behind, which the waiting grab must not take for
  // new ones.
  ExpectCleanSuccess(RunTool("tvgplay", {"-u", "1", "-l", "1", "-i", steps.ListPath()}),
                     "earlier tvgplay");
  BackgroundTool grab("grab", steps.GrabArgs("0", "20"), host.WorkFile("grab"));
  // Still running after 300 ms, grab has neither taken an old frame nor given up, so the player
  // below really starts second.
  EXPECT_FALSE(grab.EndedWithin(std::chrono::milliseconds(300)));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  ToolRun captured = grab.Result();
  ExpectCleanSuccess(captured, "grab");
  EXPECT_THAT(captured.out, HasSubstr("captured 20 frames"));
}

TEST_F(CaptureTest, DamagedImageIsACorruptedFrame) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  // Images are counted from 0, so image_004 is the one the message calls "image 4 of 10".
  std::string image = host.WorkFile("image_004.pgm");
  std::string pixels = ReadText(image);
  // Flipping one bit keeps the file size and the header intact. At 256x256 and 8 bits the pixels
  // take 65536 bytes, so the middle of the file lies well inside them. The change must come after
  // mkframes has written the image and before the player reads it.
  pixels[pixels.size() / 2] ^= 0x40;
  WriteText(image, pixels);
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  ToolRun grab = steps.Grab();
  EXPECT_NE(grab.exit_code, 0);
  // The frame number is left open because the capture may join the player at any point of the
  // list.
  EXPECT_THAT(grab.err,
              testing::MatchesRegex("error: frame [0-9]+ is corrupted \\(image 4 of 10\\)\n"));
}

TEST_F(CaptureTest, ImagesPlayedOutOfOrderAreAnError) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  // The player now alternates between images 0 and 2. After 0 comes 2 where 1 belongs, and after 2
  // comes 0 where 3 belongs. Which mismatch is met first depends on where the capture joins, so
  // the pattern accepts both.
  WriteText(steps.ListPath(),
            host.WorkFile("image_000.pgm") + "\n" + host.WorkFile("image_002.pgm") + "\n");
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  ToolRun grab = steps.Grab();
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_THAT(grab.err,
              testing::MatchesRegex(
                  "error: frame [0-9]+ shows image [02] of 10 where image [13] of 10 belongs\n"));
}

TEST_F(CaptureTest, SimulatorAndGrabberWithDifferentProfilesFail) {
  // The steps are run one by one because Prepare would give both boards the same profile.
  ExpectCleanSuccess(RunTool("mkframes", steps.MkframesArgs(kStdMono14)), "mkframes");
  ExpectCleanSuccess(RunTool("tvgconf", steps.TvgconfArgs(kStdMono14)), "tvgconf");
  ExpectCleanSuccess(RunTool("grabconf", steps.GrabconfArgs(kTvgTest256)), "grabconf");
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  ToolRun grab = steps.Grab();
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_EQ(grab.err,
            "error: frames arriving are 1024x1024 at 14 bits, but R7 unit 0 is "
            "configured for 256x256 at 8 bits\n");
}

TEST_F(CaptureTest, PlayerRefusesImagesOfAnotherGeometry) {
  // The images are 256x256 while the simulator is set to 1024x1024. The player compares the two
  // itself, so no grabber has to be configured.
  ExpectCleanSuccess(RunTool("mkframes", steps.MkframesArgs(kTvgTest256)), "mkframes");
  ExpectCleanSuccess(RunTool("tvgconf", steps.TvgconfArgs(kStdMono14)), "tvgconf");
  ToolRun play = RunTool("tvgplay", steps.TvgplayArgs());
  EXPECT_NE(play.exit_code, 0);
  EXPECT_THAT(play.err, HasSubstr("image_000.pgm is 256x256 at 8 bits, but TVG unit 1 is "
                                  "configured for 1024x1024 at 14 bits"));
}

TEST_F(CaptureTest, PlayerOnAnUnwiredSimulatorLeavesTheGrabberWaiting) {
  // Unit 2 is a second simulator, and the one wire leads from simulator 1 to grabber 0.
  host.DescribeHost("board r7 0 1 1.0\nboard tvg 1 2 1.0\nboard tvg 2 3 1.0\nwire 1 0\n");
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  // Prepare configured simulator 1; unit 2 needs its own run, or its player would be refused as
  // not configured.
  ExpectCleanSuccess(RunTool("tvgconf", steps.TvgconfArgs(kTvgTest256, "2")), "tvgconf");
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer("2");
  EXPECT_EQ(steps.Grab().err, "error: timeout waiting for frame\n");
  // A missing wire is no error for the player, which keeps playing although nothing receives its
  // frames.
  EXPECT_TRUE(player->Running());
}

TEST_F(CaptureTest, GrabberWhoseInputIsNotWiredTimesOut) {
  // This time the grabber is the unwired one: unit 2 is an R7 with no wire to it, while simulator
  // 1 still feeds unit 0.
  host.DescribeHost("board r7 0 1 1.0\nboard tvg 1 2 1.0\nboard r7 2 3 1.0\nwire 1 0\n");
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  ExpectCleanSuccess(RunTool("grabconf", steps.GrabconfArgs(kTvgTest256, "2")), "grabconf");
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  EXPECT_EQ(steps.Grab("2").err, "error: timeout waiting for frame\n");
}

TEST_F(CaptureTest, GrabOnTheSimulatorsUnitFails) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  // In the default host unit 1 is the TVG, so grab finds a board there, but of the wrong type.
  ToolRun grab = steps.Grab("1");
  EXPECT_NE(grab.exit_code, 0);
  EXPECT_THAT(grab.err, HasSubstr("error: wrong board at unit 1"));
}

TEST_F(CaptureTest, UnconfiguredBoardsAreRefused) {
  // The images exist, so the missing configuration is what stops the player. Both messages name
  // the tool that has to be run.
  ExpectCleanSuccess(RunTool("mkframes", steps.MkframesArgs(kTvgTest256)), "mkframes");
  ToolRun play = RunTool("tvgplay", steps.TvgplayArgs());
  EXPECT_EQ(play.err, "error: TVG unit 1 is not configured yet (run tvgconf)\n");
  ToolRun grab = steps.Grab();
  EXPECT_EQ(grab.err, "error: R7 unit 0 is not configured yet (run grabconf)\n");
}

TEST_F(CaptureTest, OutputStaysOffWithoutTheSwitch) {
  ExpectCleanSuccess(RunTool("mkframes", steps.MkframesArgs(kTvgTest256)), "mkframes");
  std::vector<std::string> args = steps.TvgconfArgs(kTvgTest256);
  args.pop_back();  // -s
  ToolRun conf = RunTool("tvgconf", args);
  ExpectCleanSuccess(conf, "tvgconf");
  EXPECT_THAT(conf.out, HasSubstr("output off"));
  // Configuring without the switch succeeds; it is the player that refuses later.
  EXPECT_THAT(RunTool("tvgplay", steps.TvgplayArgs()).err, HasSubstr("switched off"));
}

TEST_F(CaptureTest, SecondPlayerOnOneSimulatorIsRefused) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  // A captured frame proves that the first player already holds the unit. Without this wait the
  // second could get there first.
  ExpectCleanSuccess(steps.Grab("0", "1"), "grab");  // the first one plays
  ToolRun second = RunTool("tvgplay", steps.TvgplayArgs());
  EXPECT_EQ(second.err, "error: TVG unit 1 is busy in another process\n");
  // The refusal must not disturb the first player, which still ends normally.
  EXPECT_EQ(player->Stop().exit_code, 0);
}

TEST_F(CaptureTest, FailedConfigurationKeepsTheBoardsSetup) {
  ASSERT_NO_FATAL_FAILURE(steps.Prepare(kTvgTest256));
  std::string bad = host.WorkFile("bad.cfg");
  // Width and height are valid but depth is missing, so the file fails as a whole. Had the 1024s
  // been stored anyway, the 256x256 capture below would report a mismatch.
  WriteText(bad, "width = 1024\nheight = 1024\n");
  ToolRun conf = RunTool("grabconf", {"-u", "0", "-f", bad});
  EXPECT_THAT(conf.err, HasSubstr("depth is missing"));
  std::unique_ptr<BackgroundTool> player = steps.StartPlayer();
  ExpectCleanSuccess(steps.Grab("0", "5"), "grab");
}

}  // namespace
}  // namespace simboard_test
