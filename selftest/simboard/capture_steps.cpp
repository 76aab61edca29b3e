#include "capture_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "failure_keywords.h"
#include "screening_model.h"

namespace simboard_test {

const Profile kTvgTest256{"tvgtest256", "tvgtest256.cfg", "256", "256", "8"};
const Profile kStdMono14{"stdmono14", "stdmono14.cfg", "1024", "1024", "14"};

std::vector<std::string> CaptureSteps::mkframes_args(const Profile& profile) const {
  return {"-w", profile.width, "-h", profile.height, "-d", profile.depth, "-N", "10",
          "-b", host_.work_file("image"), "-i", list_path()};
}

std::vector<std::string> CaptureSteps::tvgconf_args(const Profile& profile,
                                                    const char* unit) const {
  return {"-u", unit, "-f", profile_path(profile.file), "-F", "85", "-s"};
}

std::vector<std::string> CaptureSteps::grabconf_args(const Profile& profile,
                                                     const char* unit) const {
  return {"-u", unit, "-f", profile_path(profile.file)};
}

std::vector<std::string> CaptureSteps::tvgplay_args(const char* unit) const {
  return {"-u", unit, "-l", "0", "-i", list_path()};
}

std::vector<std::string> CaptureSteps::grab_args(const char* unit, const char* frames) const {
  return {"-u", unit, "-N", "4", "-l", frames};
}

void CaptureSteps::prepare(const Profile& profile) const {
  expect_clean_success(run_tool("mkframes", mkframes_args(profile)), "mkframes");
  expect_clean_success(run_tool("tvgconf", tvgconf_args(profile)), "tvgconf");
  expect_clean_success(run_tool("grabconf", grabconf_args(profile)), "grabconf");
}

std::unique_ptr<BackgroundTool> CaptureSteps::start_player(const char* unit,
                                                           const std::string& fault) const {
  return std::make_unique<BackgroundTool>("tvgplay", tvgplay_args(unit),
                                          host_.work_file("tvgplay"), fault);
}

ToolRun CaptureSteps::grab(const char* unit, const char* frames) const {
  return run_tool("grab", grab_args(unit, frames));
}

void expect_clean_success(const ToolRun& run, const std::string& what) {
  EXPECT_EQ(run.exit_code, 0) << what << " said: " << run.err;
  EXPECT_THAT(LinesWithAnyKeyword(run.out, FailureKeywords()), testing::IsEmpty()) << what;
  EXPECT_THAT(LinesWithAnyKeyword(run.err, FailureKeywords()), testing::IsEmpty()) << what;
}

}  // namespace simboard_test
