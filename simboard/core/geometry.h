// Frame geometry shared by images, board setups and the wire.
#pragma once

#include <cstddef>
#include <string>

namespace simboard {

// What the boards accept: the test pattern needs 8 pixels in the first row.
constexpr unsigned kMinSide = 8;
constexpr unsigned kMaxSide = 4096;
constexpr unsigned kMinDepth = 8;
constexpr unsigned kMaxDepth = 16;

struct Geometry {
  unsigned width = 0;
  unsigned height = 0;
  unsigned depth = 0;  // bits a pixel
};

inline bool operator==(const Geometry &a, const Geometry &b) {
  return a.width == b.width && a.height == b.height && a.depth == b.depth;
}
inline bool operator!=(const Geometry &a, const Geometry &b) { return !(a == b); }

// Pixels of up to 8 bits take one byte, deeper ones two (host byte order).
inline std::size_t BytesPerPixel(const Geometry &g) { return g.depth > 8 ? 2 : 1; }
inline std::size_t PixelCount(const Geometry &g) { return std::size_t{g.width} * g.height; }
inline std::size_t FrameBytes(const Geometry &g) { return PixelCount(g) * BytesPerPixel(g); }
inline unsigned MaxPixelValue(const Geometry &g) { return (1u << g.depth) - 1; }

// "256x256 at 8 bits"
std::string Describe(const Geometry &g);

}  // namespace simboard
