// The test pattern mkframes draws and grab checks. The first eight pixels of
// the top row identify the image (index and count of the set, depth, check
// value); every other pixel is a diagonal ramp shifted by the index, so a
// frame that is cut, mixed or altered anywhere no longer matches.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "core/image.h"

namespace simboard {

constexpr unsigned kMaxPatternCount = 1000;

struct PatternId {
  unsigned index = 0;  // 0 .. count-1
  unsigned count = 0;  // images in the set
};

Image MakeTestPattern(const Geometry &g, PatternId id);

// The identity in a frame's top row, when it holds one for this geometry.
std::optional<PatternId> ReadPatternId(const std::uint8_t *frame, const Geometry &g);

// Compares whole frames with the pattern they claim to be, keeping the
// expected images of a set so that checking a frame is one comparison.
class PatternChecker {
 public:
  bool Intact(const std::uint8_t *frame, const Geometry &g, PatternId id);

 private:
  using Key = std::tuple<unsigned, unsigned, unsigned, unsigned, unsigned>;
  static constexpr std::size_t kCachedImages = 32;

  std::map<Key, std::vector<std::uint8_t>> expected_;
};

}  // namespace simboard
