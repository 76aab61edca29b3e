// Binary PGM files as mkframes writes them and tvgplay reads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "core/error.h"
#include "core/pgm.h"
#include "core/test_pattern.h"
#include "refused_text.h"

namespace simboard {
namespace {

using simboard_test::ExpectRefused;
using simboard_test::RefusedText;

struct DepthCase : NamedCase {
  Geometry geometry;
};

class PgmRoundTrip : public testing::TestWithParam<DepthCase> {};

TEST_P(PgmRoundTrip, GivesBackEveryPixel) {
  Image image = MakeTestPattern(GetParam().geometry, PatternId{3, 10});
  Image back = DecodePgm(EncodePgm(image), "round trip");
  EXPECT_EQ(back.geometry, image.geometry);
  EXPECT_EQ(back.pixels, image.pixels);
}

// Eight bits take one byte per pixel; 14 and 16 bits take two, and 16 uses every bit of them.
INSTANTIATE_TEST_SUITE_P(Depths, PgmRoundTrip,
                         testing::Values(DepthCase{"EightBits", {256, 256, 8}},
                                         DepthCase{"FourteenBits", {64, 48, 14}},
                                         DepthCase{"SixteenBits", {8, 8, 16}}),
                         CaseName());

struct LayoutCase : NamedCase {
  Geometry geometry;
  std::uint32_t first_pixel;
  std::string header;
  std::string first_pixel_bytes;
};

class PgmLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PgmLayout, HeaderThenPixelsOfTheDepthsWidth) {
  const LayoutCase &layout = GetParam();
  Image image(layout.geometry);
  image.SetPixel(0, layout.first_pixel);
  std::string data = EncodePgm(image);
  std::size_t header = layout.header.size();
  // The checks below count from the end of the header, so they mean nothing unless it matches.
  ASSERT_EQ(data.substr(0, header), layout.header);
  // The pixels follow the header with nothing between or after: 8 by 9 at 8 bits makes 72 bytes,
  // and 8 by 8 at 14 bits makes 128.
  EXPECT_EQ(data.size(), header + FrameBytes(layout.geometry));
  EXPECT_EQ(data.substr(header, layout.first_pixel_bytes.size()), layout.first_pixel_bytes);
}

// The header carries the highest value of the depth, 2^14 - 1 = 16383 for 14 bits. The size 8 by 9
// would show width and height swapped, and 0x3ffe has two different bytes, so a wrong byte order
// would show as well.
INSTANTIATE_TEST_SUITE_P(
    Depths, PgmLayout,
    testing::Values(
        LayoutCase{"EightBitsOneByte", {8, 9, 8}, 0xab, "P5\n8 9\n255\n", "\xab"},
        LayoutCase{"FourteenBitsBigEndian", {8, 8, 14}, 0x3ffe, "P5\n8 8\n16383\n", "\x3f\xfe"}),
    CaseName());

TEST(Pgm, HeaderMayCarryComments) {
  // One comment stands before the size and one between the size and the maxval. The newline after
  // 255 ends the header, and the 64 bytes after it are pixels 0 to 63.
  std::string data = "P5\n# made by hand\n8 8\n# depth 8\n255\n" + std::string(64, '\x10');
  Image image = DecodePgm(data, "commented");
  EXPECT_EQ(image.geometry, (Geometry{8, 8, 8}));
  EXPECT_EQ(image.Pixel(63), 0x10u);
}

class MalformedPgm : public testing::TestWithParam<RefusedText> {};

TEST_P(MalformedPgm, IsRefused) {
  ExpectRefused([](const std::string &data) { DecodePgm(data, "f.pgm"); }, GetParam());
}

// An 8 by 8 image with maxval 255 needs exactly 64 bytes, so 63 and 65 are both refused. 1000 is
// not of the form 2^n - 1, and 127 is, but for 7 bits. In PixelAboveMaxval the first two bytes, 04
// 00, read as 1024, one more than 1023; with 1 + 127 = 128 bytes the size is right, so only the
// pixel's value can be the reason.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedPgm,
    testing::Values(
        RefusedText{"AsciiPgm", "P2\n8 8\n255\n", "no binary PGM"},
        RefusedText{"Truncated", "P5\n8 8\n255\n" + std::string(63, '\0'), "holds 63 pixel bytes"},
        RefusedText{"TrailingBytes", "P5\n8 8\n255\n" + std::string(65, '\0'),
                    "holds 65 pixel bytes"},
        RefusedText{"MaxvalOfNoDepth", "P5\n8 8\n1000\n" + std::string(128, '\0'), "maxval 1000"},
        RefusedText{"SevenBits", "P5\n8 8\n127\n" + std::string(64, '\0'), "maxval 127"},
        RefusedText{"PixelAboveMaxval", "P5\n8 8\n1023\n\x04" + std::string(127, '\0'),
                    "above maxval"},
        RefusedText{"NoWidth", "P5\nx 8\n255\n", "bad width"}),
    CaseName());

}  // namespace
}  // namespace simboard
