// The test pattern identifies its image, and any damage to a frame shows.
#include <gtest/gtest.h>

#include "core/test_pattern.h"

namespace simboard {
namespace {

const Geometry kDeep{64, 32, 14};

TEST(TestPattern, TopRowIdentifiesTheImage) {
  Image image = make_test_pattern(kDeep, PatternId{7, 10});
  std::optional<PatternId> id = read_pattern_id(image.pixels.data(), kDeep);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->index, 7u);
  EXPECT_EQ(id->count, 10u);
}

TEST(TestPattern, ImagesOfOneSetDifferEverywhereButTheMarks) {
  Image a = make_test_pattern(kDeep, PatternId{1, 10});
  Image b = make_test_pattern(kDeep, PatternId{2, 10});
  std::size_t same = 0;
  for (std::size_t i = 8; i < pixel_count(kDeep); ++i) same += a.pixel(i) == b.pixel(i);
  EXPECT_EQ(same, 0u);
}

TEST(TestPattern, FrameWithoutAPatternHasNoIdentity) {
  Image blank(kDeep);
  EXPECT_FALSE(read_pattern_id(blank.pixels.data(), kDeep));
  Image image = make_test_pattern(kDeep, PatternId{4, 10});
  image.set_pixel(3, 5);  // index no longer matches the check value
  EXPECT_FALSE(read_pattern_id(image.pixels.data(), kDeep));
}

TEST(TestPattern, CheckerFindsOneAlteredPixelAndAWrongClaim) {
  PatternChecker checker;
  Image image = make_test_pattern(kDeep, PatternId{4, 10});
  EXPECT_TRUE(checker.intact(image.pixels.data(), kDeep, PatternId{4, 10}));
  EXPECT_FALSE(checker.intact(image.pixels.data(), kDeep, PatternId{5, 10}));
  image.set_pixel(pixel_count(kDeep) - 1, image.pixel(pixel_count(kDeep) - 1) ^ 1);
  EXPECT_FALSE(checker.intact(image.pixels.data(), kDeep, PatternId{4, 10}));
}

TEST(TestPattern, StaysWithinTheDepth) {
  Geometry g{256, 256, 9};
  Image image = make_test_pattern(g, PatternId{999, 1000});
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < pixel_count(g); ++i) highest = std::max(highest, image.pixel(i));
  EXPECT_EQ(highest, 511u);
}

}  // namespace
}  // namespace simboard
