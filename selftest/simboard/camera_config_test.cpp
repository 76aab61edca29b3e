// Camera configuration files: the shipped profiles, the format's freedoms
// and the files tvgconf and grabconf must refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_names.h"
#include "core/camera_config.h"
#include "core/error.h"
#include "tool_process.h"

namespace simboard {
namespace {

using simboard_test::case_name;

TEST(CameraConfig, ShippedProfilesHoldTheirGeometry) {
  using simboard_test::profile_path;
  EXPECT_EQ(read_camera_config(profile_path("tvgtest256.cfg")), (Geometry{256, 256, 8}));
  EXPECT_EQ(read_camera_config(profile_path("stdmono14.cfg")), (Geometry{1024, 1024, 14}));
}

TEST(CameraConfig, AllowsCommentsBlanksAnyOrderAndOtherKeys) {
  const char* text =
      "# sensor\n"
      "\n"
      "  depth=12   # bits\n"
      "name = wide sensor\r\n"
      "height =\t480\n"
      "width = 640";
  EXPECT_EQ(parse_camera_config(text, "c.cfg"), (Geometry{640, 480, 12}));
}

struct BadConfig {
  const char* name;
  const char* text;
  const char* reason;

  friend void PrintTo(const BadConfig& tried, std::ostream* os) { *os << tried.name; }
};

class MalformedConfigs : public testing::TestWithParam<BadConfig> {};

TEST_P(MalformedConfigs, AreRefusedNamingTheProblem) {
  try {
    parse_camera_config(GetParam().text, "c.cfg");
    FAIL() << "accepted: " << GetParam().text;
  } catch (const ToolError& failure) {
    EXPECT_THAT(failure.what(), testing::HasSubstr(GetParam().reason));
  }
}

const char kGood[] = "width = 256\nheight = 256\ndepth = 8\n";

INSTANTIATE_TEST_SUITE_P(
    Configs, MalformedConfigs,
    testing::Values(
        BadConfig{"NoEquals", "width 256\nheight = 256\ndepth = 8\n", "c.cfg:1: expected 'key = value'"},
        BadConfig{"EmptyKey", "= 256\n", "c.cfg:1: bad key"},
        BadConfig{"EmptyValue", "width =\nheight = 256\ndepth = 8\n", "c.cfg:1: no value for width"},
        BadConfig{"Repeated", "width = 256\nwidth = 256\n", "c.cfg:2: width given twice"},
        BadConfig{"MissingDepth", "width = 256\nheight = 256\n", "c.cfg: depth is missing"},
        BadConfig{"Empty", "", "c.cfg: width is missing"},
        BadConfig{"NotANumber", "width = 2S6\nheight = 256\ndepth = 8\n", "c.cfg:1: width must be"},
        BadConfig{"DepthTooSmall", "width = 256\nheight = 256\ndepth = 7\n", "depth must be"},
        BadConfig{"DepthTooLarge", "width = 256\nheight = 256\ndepth = 17\n", "depth must be"},
        BadConfig{"NarrowerThanThePattern", "width = 4\nheight = 256\ndepth = 8\n", "width must be"},
        BadConfig{"Negative", "width = 256\nheight = -256\ndepth = 8\n", "height must be"}),
    case_name<BadConfig>);

TEST(CameraConfig, MissingFileIsAnError) {
  EXPECT_THROW(read_camera_config("/nonexistent/x.cfg"), ToolError);
  EXPECT_EQ(parse_camera_config(kGood, "c.cfg"), (Geometry{256, 256, 8}));
}

}  // namespace
}  // namespace simboard
