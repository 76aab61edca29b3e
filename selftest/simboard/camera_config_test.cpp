// Camera configuration files: the shipped profiles, the format's freedoms
// and the files tvgconf and grabconf must refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "core/camera_config.h"
#include "core/error.h"
#include "refused_text.h"
#include "tool_process.h"

namespace simboard {
namespace {

using simboard_test::ExpectRefused;
using simboard_test::RefusedText;

TEST(CameraConfig, ShippedProfilesHoldTheirGeometry) {
  using simboard_test::ProfilePath;
  // Geometry is given as width, height and depth.
  EXPECT_EQ(ReadCameraConfig(ProfilePath("tvgtest256.cfg")), (Geometry{256, 256, 8}));
  EXPECT_EQ(ReadCameraConfig(ProfilePath("stdmono14.cfg")), (Geometry{1024, 1024, 14}));
}

TEST(CameraConfig, AllowsCommentsBlanksAnyOrderAndOtherKeys) {
  // The text combines a comment line, an empty line, indentation, a trailing comment, a CRLF
  // ending, a tab before a value and a last line without a newline. The key "name" is not part of
  // the geometry and is passed over, and depth may come before width.
  const char *text =
      "# sensor\n"
      "\n"
      "  depth=12   # bits\n"
      "name = wide sensor\r\n"
      "height =\t480\n"
      "width = 640";
  EXPECT_EQ(ParseCameraConfig(text, "c.cfg"), (Geometry{640, 480, 12}));
}

class MalformedConfigs : public testing::TestWithParam<RefusedText> {};

TEST_P(MalformedConfigs, AreRefusedNamingTheProblem) {
  // Here "c.cfg" is just the label that the messages start with; the text under test comes from
  // the case.
  ExpectRefused([](const std::string &text) { ParseCameraConfig(text, "c.cfg"); }, GetParam());
}

const char kGood[] = "width = 256\nheight = 256\ndepth = 8\n";

INSTANTIATE_TEST_SUITE_P(
    Configs, MalformedConfigs,
    testing::Values(
        RefusedText{"NoEquals", "width 256\nheight = 256\ndepth = 8\n",
                    "c.cfg:1: expected 'key = value'"},
        RefusedText{"EmptyKey", "= 256\n", "c.cfg:1: bad key"},
        RefusedText{"EmptyValue", "width =\nheight = 256\ndepth = 8\n",
                    "c.cfg:1: no value for width"},
        RefusedText{"Repeated", "width = 256\nwidth = 256\n", "c.cfg:2: width given twice"},
        RefusedText{"MissingDepth", "width = 256\nheight = 256\n", "c.cfg: depth is missing"},
        RefusedText{"Empty", "", "c.cfg: width is missing"},
        RefusedText{"NotANumber", "width = 2S6\nheight = 256\ndepth = 8\n",
                    "c.cfg:1: width must be"},
        RefusedText{"DepthTooSmall", "width = 256\nheight = 256\ndepth = 7\n", "depth must be"},
        RefusedText{"DepthTooLarge", "width = 256\nheight = 256\ndepth = 17\n", "depth must be"},
        RefusedText{"NarrowerThanThePattern", "width = 4\nheight = 256\ndepth = 8\n",
                    "width must be"},
        RefusedText{"Negative", "width = 256\nheight = -256\ndepth = 8\n", "height must be"}),
    CaseName());

TEST(CameraConfig, MissingFileIsAnError) {
  EXPECT_THROW(ReadCameraConfig("/nonexistent/x.cfg"), ToolError);
  // A complete text parses under the same label, so refusals in this suite come from what a case
  // changes.
  EXPECT_EQ(ParseCameraConfig(kGood, "c.cfg"), (Geometry{256, 256, 8}));
}

}  // namespace
}  // namespace simboard
