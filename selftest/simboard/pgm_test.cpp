// Binary PGM files as mkframes writes them and tvgplay reads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_names.h"
#include "core/error.h"
#include "core/pgm.h"
#include "core/test_pattern.h"

namespace simboard {
namespace {

using simboard_test::case_name;

struct DepthCase {
  const char* name;
  Geometry geometry;

  friend void PrintTo(const DepthCase& tried, std::ostream* os) { *os << tried.name; }
};

class PgmRoundTrip : public testing::TestWithParam<DepthCase> {};

TEST_P(PgmRoundTrip, GivesBackEveryPixel) {
  Image image = make_test_pattern(GetParam().geometry, PatternId{3, 10});
  Image back = decode_pgm(encode_pgm(image), "round trip");
  EXPECT_EQ(back.geometry, image.geometry);
  EXPECT_EQ(back.pixels, image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Depths, PgmRoundTrip,
                         testing::Values(DepthCase{"EightBits", {256, 256, 8}},
                                         DepthCase{"FourteenBits", {64, 48, 14}},
                                         DepthCase{"SixteenBits", {8, 8, 16}}),
                         case_name<DepthCase>);

TEST(Pgm, EightBitFileHasOneBytePixels) {
  Image image(Geometry{8, 9, 8});
  image.set_pixel(0, 0xab);
  std::string data = encode_pgm(image);
  ASSERT_EQ(data.substr(0, 11), "P5\n8 9\n255\n");
  EXPECT_EQ(data.size(), 11u + 72u);
  EXPECT_EQ(static_cast<unsigned char>(data[11]), 0xab);
}

TEST(Pgm, DeepFileHasBigEndianWordsAndMaxvalOfTheDepth) {
  Image image(Geometry{8, 8, 14});
  image.set_pixel(0, 0x3ffe);
  std::string data = encode_pgm(image);
  ASSERT_EQ(data.substr(0, 13), "P5\n8 8\n16383\n");
  EXPECT_EQ(data.size(), 13u + 128u);
  EXPECT_EQ(static_cast<unsigned char>(data[13]), 0x3f);
  EXPECT_EQ(static_cast<unsigned char>(data[14]), 0xfe);
}

TEST(Pgm, HeaderMayCarryComments) {
  std::string data = "P5\n# made by hand\n8 8\n# depth 8\n255\n" + std::string(64, '\x10');
  Image image = decode_pgm(data, "commented");
  EXPECT_EQ(image.geometry, (Geometry{8, 8, 8}));
  EXPECT_EQ(image.pixel(63), 0x10u);
}

struct BadPgm {
  const char* name;
  std::string data;
  const char* reason;

  friend void PrintTo(const BadPgm& tried, std::ostream* os) { *os << tried.name; }
};

class MalformedPgm : public testing::TestWithParam<BadPgm> {};

TEST_P(MalformedPgm, IsRefused) {
  try {
    decode_pgm(GetParam().data, "f.pgm");
    FAIL() << "accepted";
  } catch (const ToolError& failure) {
    EXPECT_THAT(failure.what(), testing::HasSubstr(GetParam().reason));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedPgm,
    testing::Values(
        BadPgm{"AsciiPgm", "P2\n8 8\n255\n", "no binary PGM"},
        BadPgm{"Truncated", "P5\n8 8\n255\n" + std::string(63, '\0'), "holds 63 pixel bytes"},
        BadPgm{"TrailingBytes", "P5\n8 8\n255\n" + std::string(65, '\0'), "holds 65 pixel bytes"},
        BadPgm{"MaxvalOfNoDepth", "P5\n8 8\n1000\n" + std::string(128, '\0'), "maxval 1000"},
        BadPgm{"SevenBits", "P5\n8 8\n127\n" + std::string(64, '\0'), "maxval 127"},
        BadPgm{"PixelAboveMaxval", "P5\n8 8\n1023\n\x04" + std::string(127, '\0'),
               "above maxval"},
        BadPgm{"NoWidth", "P5\nx 8\n255\n", "bad width"}),
    case_name<BadPgm>);

}  // namespace
}  // namespace simboard
