/*
 * Draws a test image from an index and a count, and recognises such an image again.
 * MakeTestPattern fills in the ramp first and then writes the identity over its first pixels, so
 * that order matters. ReadPatternId vouches for the identity pixels alone; PatternChecker compares
 * the whole frame with a regenerated image.
 */
#include "core/test_pattern.h"

#include <cstring>

namespace simboard {

namespace {

constexpr unsigned kIdPixels = 8;
static_assert(kIdPixels <= kMinSide, "the identity must fit in the top row");
constexpr std::uint32_t kMark0 = 0x5a;
constexpr std::uint32_t kMark1 = 0xa5;

std::uint32_t CheckValue(PatternId id, unsigned depth) {
  return ((id.index + id.count + depth) & 0xffu) ^ 0x3cu;
}

std::vector<std::uint32_t> IdPixels(PatternId id, unsigned depth) {
  // Index and count are split into bytes so that each part fits an 8-bit pixel: index 300 becomes
  // 1 and 44.
  return {kMark0,        kMark1,           id.index >> 8, id.index & 0xffu,
          id.count >> 8, id.count & 0xffu, depth,         CheckValue(id, depth)};
}

// Row by row: the ramp is x * 7 + y * 13 + index * 4099, cut to the depth.
template <typename Pixel>
void DrawRamp(Image &image, unsigned index) {
  const Geometry &g = image.geometry;
  const std::uint32_t max_value = MaxPixelValue(g);
  std::vector<Pixel> row(g.width);
  for (std::size_t y = 0; y < g.height; ++y) {
    // At depth 8, the pixel x = 2, y = 1 of index 1 is 14 + 13 + 4099 = 4126, of which the mask
    // keeps 30.
    auto value = static_cast<std::uint32_t>(y * 13 + std::size_t{index} * 4099);
    for (std::size_t x = 0; x < g.width; ++x, value += 7) {
      row[x] = static_cast<Pixel>(value & max_value);
    }
    std::memcpy(&image.pixels[y * g.width * sizeof(Pixel)], row.data(), g.width * sizeof(Pixel));
  }
}

}  // namespace

Image MakeTestPattern(const Geometry &g, PatternId id) {
  Image image(g);
  if (BytesPerPixel(g) == 1) {
    DrawRamp<std::uint8_t>(image, id.index);
  } else {
    DrawRamp<std::uint16_t>(image, id.index);
  }
  std::vector<std::uint32_t> head = IdPixels(id, g.depth);
  for (std::size_t i = 0; i < kIdPixels; ++i) {
    image.SetPixel(i, head[i]);
  }
  return image;
}

std::optional<PatternId> ReadPatternId(const std::uint8_t *frame, const Geometry &g) {
  Image head(Geometry{kIdPixels, 1, g.depth});
  std::memcpy(head.pixels.data(), frame, head.pixels.size());
  PatternId id;
  id.index = (head.Pixel(2) << 8) | head.Pixel(3);
  id.count = (head.Pixel(4) << 8) | head.Pixel(5);
  if (id.count == 0 || id.count > kMaxPatternCount || id.index >= id.count) {
    return std::nullopt;
  }
  // Rebuilding the pixels also catches deeper ones above 255, whose extra bits would have blurred
  // into the index or count.
  std::vector<std::uint32_t> expected = IdPixels(id, g.depth);
  for (std::size_t i = 0; i < kIdPixels; ++i) {
    if (head.Pixel(i) != expected[i]) {
      return std::nullopt;
    }
  }
  return id;
}

bool PatternChecker::Intact(const std::uint8_t *frame, const Geometry &g, PatternId id) {
  Key key{g.width, g.height, g.depth, id.index, id.count};
  auto found = expected_.find(key);
  if (found == expected_.end()) {
    // A full cache is emptied as a whole. A set of up to 32 images in one geometry stays cached; a
    // larger one shown in turn is redrawn at each frame.
    if (expected_.size() == kCachedImages) {
      expected_.clear();
    }
    found = expected_.emplace(key, MakeTestPattern(g, id).pixels).first;
  }
  // The length comes from the expected image, so frame must hold a whole frame of geometry g.
  return std::memcmp(frame, found->second.data(), found->second.size()) == 0;
}

}  // namespace simboard
