// The test pattern identifies its image, and any damage to a frame shows.
#include <gtest/gtest.h>

#include "core/test_pattern.h"

namespace simboard {
namespace {

const Geometry kDeep{64, 32, 14};

TEST(TestPattern, TopRowIdentifiesTheImage) {
  Image image = MakeTestPattern(kDeep, PatternId{7, 10});
  std::optional<PatternId> id = ReadPatternId(image.pixels.data(), kDeep);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->index, 7u);
  EXPECT_EQ(id->count, 10u);
}

TEST(TestPattern, ImagesOfOneSetDifferEverywhereButTheMarks) {
  Image a = MakeTestPattern(kDeep, PatternId{1, 10});
  Image b = MakeTestPattern(kDeep, PatternId{2, 10});
  std::size_t same = 0;
  // The marks sit in the first 8 pixels and are left out. Each of the other 2040 pixels (64 * 32 -
  // 8) must differ between the two images.
  for (std::size_t i = 8; i < PixelCount(kDeep); ++i) {
    same += a.Pixel(i) == b.Pixel(i);
  }
  EXPECT_EQ(same, 0u);
}

TEST(TestPattern, FrameWithoutAPatternHasNoIdentity) {
  Image blank(kDeep);
  EXPECT_FALSE(ReadPatternId(blank.pixels.data(), kDeep));
  Image image = MakeTestPattern(kDeep, PatternId{4, 10});
  image.SetPixel(3, 5);  // index no longer matches the check value
  EXPECT_FALSE(ReadPatternId(image.pixels.data(), kDeep));
}

TEST(TestPattern, CheckerFindsOneAlteredPixelAndAWrongClaim) {
  // One checker answers all three calls, so its answer for image 4 must not carry over to the
  // claim of image 5 or to the altered frame.
  PatternChecker checker;
  Image image = MakeTestPattern(kDeep, PatternId{4, 10});
  EXPECT_TRUE(checker.Intact(image.pixels.data(), kDeep, PatternId{4, 10}));
  EXPECT_FALSE(checker.Intact(image.pixels.data(), kDeep, PatternId{5, 10}));
  // Flipping the lowest bit of the last pixel is the smallest possible change, far from the marks,
  // and keeps the value within 14 bits.
  image.SetPixel(PixelCount(kDeep) - 1, image.Pixel(PixelCount(kDeep) - 1) ^ 1);
  EXPECT_FALSE(checker.Intact(image.pixels.data(), kDeep, PatternId{4, 10}));
}

TEST(TestPattern, StaysWithinTheDepth) {
  // Index 999 is more than one 9-bit pixel can hold.
  Geometry g{256, 256, 9};
  Image image = MakeTestPattern(g, PatternId{999, 1000});
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < PixelCount(g); ++i) {
    highest = std::max(highest, image.Pixel(i));
  }
  // The highest 9-bit value is 2^9 - 1 = 511. Asking for equality also requires that the pattern
  // uses the full range, not just that it stays below the limit.
  EXPECT_EQ(highest, 511u);
}

}  // namespace
}  // namespace simboard
