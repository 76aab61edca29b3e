// A grey-level image in the layout the wire carries: one byte a pixel up to
// 8 bits, else a 16-bit word in host byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/geometry.h"

namespace simboard {

struct Image {
  Geometry geometry;
  std::vector<std::uint8_t> pixels;

  explicit Image(const Geometry &g) : geometry(g), pixels(FrameBytes(g)) {}

  std::uint32_t Pixel(std::size_t i) const {
    if (BytesPerPixel(geometry) == 1) {
      return pixels[i];
    }
    std::uint16_t word;
    std::memcpy(&word, &pixels[2 * i], 2);
    return word;
  }

  void SetPixel(std::size_t i, std::uint32_t value) {
    if (BytesPerPixel(geometry) == 1) {
      pixels[i] = static_cast<std::uint8_t>(value);
      return;
    }
    auto word = static_cast<std::uint16_t>(value);
    std::memcpy(&pixels[2 * i], &word, 2);
  }
};

}  // namespace simboard
