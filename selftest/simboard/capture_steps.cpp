/*
 * Builds the command lines of the board tools and runs them for the capture tests. Prepare makes
 * the images and configures both boards, after which StartPlayer leaves tvgplay running in the
 * background and Grab captures in the foreground. The image list ties the steps together: mkframes
 * and tvgplay are given the same ListPath, so images must be made before a player starts.
 */
#include "capture_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "failure_keywords.h"
#include "screening_model.h"

namespace simboard_test {

// The values are strings because they go onto the command lines unchanged; their order is name,
// file, width, height, depth.
const Profile kTvgTest256{"tvgtest256", "tvgtest256.cfg", "256", "256", "8"};
const Profile kStdMono14{"stdmono14", "stdmono14.cfg", "1024", "1024", "14"};

std::vector<std::string> CaptureSteps::MkframesArgs(const Profile &profile) const {
  return {"-w", profile.width, "-h", profile.height,          "-d", profile.depth,
          "-N", "10",          "-b", host_.WorkFile("image"), "-i", ListPath()};
}

std::vector<std::string> CaptureSteps::TvgconfArgs(const Profile &profile, const char *unit) const {
  // "-s" switches the output on and must stay last: a capture test removes it with pop_back.
  return {"-u", unit, "-f", ProfilePath(profile.file), "-F", "85", "-s"};
}

std::vector<std::string> CaptureSteps::GrabconfArgs(const Profile &profile,
                                                    const char *unit) const {
  return {"-u", unit, "-f", ProfilePath(profile.file)};
}

std::vector<std::string> CaptureSteps::TvgplayArgs(const char *unit) const {
  // With "-l 1" the player goes through the list once and ends; with "-l 0" it plays on until it
  // is stopped.
  return {"-u", unit, "-l", "0", "-i", ListPath()};
}

std::vector<std::string> CaptureSteps::GrabArgs(const char *unit, const char *frames) const {
  return {"-u", unit, "-N", "4", "-l", frames};
}

void CaptureSteps::Prepare(const Profile &profile) const {
  ExpectCleanSuccess(RunTool("mkframes", MkframesArgs(profile)), "mkframes");
  ExpectCleanSuccess(RunTool("tvgconf", TvgconfArgs(profile)), "tvgconf");
  ExpectCleanSuccess(RunTool("grabconf", GrabconfArgs(profile)), "grabconf");
}

std::unique_ptr<BackgroundTool> CaptureSteps::StartPlayer(const char *unit,
                                                          const std::string &fault) const {
  return std::make_unique<BackgroundTool>("tvgplay", TvgplayArgs(unit), host_.WorkFile("tvgplay"),
                                          fault);
}

ToolRun CaptureSteps::Grab(const char *unit, const char *frames) const {
  return RunTool("grab", GrabArgs(unit, frames));
}

// These checks are non-fatal, so one run can report its exit code and the offending lines of both
// streams together.
void ExpectCleanSuccess(const ToolRun &run, const std::string &what) {
  EXPECT_EQ(run.exit_code, 0) << what << " said: " << run.err;
  EXPECT_THAT(LinesWithAnyKeyword(run.out, FailureKeywords()), testing::IsEmpty()) << what;
  EXPECT_THAT(LinesWithAnyKeyword(run.err, FailureKeywords()), testing::IsEmpty()) << what;
}

}  // namespace simboard_test
