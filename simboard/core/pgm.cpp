/*
 * Converts between Image objects and binary PGM data in memory. DecodePgm walks a HeaderReader
 * through the header, derives the depth from maxval, and demands exactly the pixel bytes the
 * geometry takes before copying them. Two-byte pixels are big-endian in the file but in host byte
 * order in an Image, so both directions go through a 16-bit word. WritePgm and ReadPgm add only
 * the file access.
 */
#include "core/pgm.h"

#include <cctype>
#include <cstring>

#include "core/error.h"
#include "core/files.h"
#include "core/numbers.h"

namespace simboard {

namespace {

// A cursor over the header: calls move pos_ forward, so they must follow the file's order of
// magic, width, height, maxval and pixels. It keeps a view and a reference, so the data and the
// source name must outlive it.
class HeaderReader {
 public:
  HeaderReader(std::string_view data, const std::string &source) : data_(data), source_(source) {}

  void ExpectMagic() {
    if (data_.substr(0, 2) != "P5") {
      Fail("no binary PGM (P5) header");
    }
    pos_ = 2;
  }

  unsigned Number(const char *what, unsigned min, unsigned max) {
    SkipBlanksAndComments();
    std::size_t start = pos_;
    while (pos_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[pos_]))) {
      ++pos_;
    }
    // With no digit at pos_ the text is empty, which ParseIntegerIn refuses just as it does a
    // number out of range.
    std::optional<long long> value = ParseIntegerIn(data_.substr(start, pos_ - start), min, max);
    if (!value) {
      Fail(std::string("bad ") + what);
    }
    return static_cast<unsigned>(*value);
  }

  // Exactly one blank separates the header from the pixels.
  std::string_view Pixels() {
    if (pos_ >= data_.size() || !std::isspace(static_cast<unsigned char>(data_[pos_]))) {
      Fail("header does not end in a blank");
    }
    // Skips one blank and no more, because the first pixel byte may itself have the value of a
    // blank or of '#'.
    return data_.substr(pos_ + 1);
  }

  [[noreturn]] void Fail(const std::string &why) const { throw ToolError(source_ + ": " + why); }

 private:
  void SkipBlanksAndComments() {
    while (pos_ < data_.size()) {
      if (data_[pos_] == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n') {
          ++pos_;
        }
      } else if (std::isspace(static_cast<unsigned char>(data_[pos_]))) {
        ++pos_;
      } else {
        return;
      }
    }
  }

  std::string_view data_;
  const std::string &source_;
  std::size_t pos_ = 0;
};

// Finds the depth whose largest value is maxval, or 0 when none fits: 1023 gives 10, since 2^10 -
// 1 = 1023, while 1000 gives 0.
unsigned DepthOfMaxval(unsigned maxval) {
  for (unsigned depth = kMinDepth; depth <= kMaxDepth; ++depth) {
    if (maxval == (1u << depth) - 1) {
      return depth;
    }
  }
  return 0;
}

}  // namespace

std::string EncodePgm(const Image &image) {
  const Geometry &g = image.geometry;
  std::string data = "P5\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n" +
                     std::to_string(MaxPixelValue(g)) + "\n";
  std::size_t header = data.size();
  data.resize(header + FrameBytes(g));
  if (BytesPerPixel(g) == 1) {
    std::copy(image.pixels.begin(), image.pixels.end(), data.begin() + static_cast<long>(header));
    return data;
  }
  const std::uint8_t *from = image.pixels.data();
  char *to = &data[header];
  for (std::size_t i = 0, n = PixelCount(g); i < n; ++i, from += 2, to += 2) {
    std::uint16_t word;
    std::memcpy(&word, from, 2);
    // High byte first by shifting, so 0x0123 is written as 01 23 whatever the host's byte order.
    to[0] = static_cast<char>(word >> 8);
    to[1] = static_cast<char>(word & 0xff);
  }
  return data;
}

Image DecodePgm(std::string_view data, const std::string &source) {
  HeaderReader header(data, source);
  header.ExpectMagic();
  Geometry g;
  g.width = header.Number("width", kMinSide, kMaxSide);
  g.height = header.Number("height", kMinSide, kMaxSide);
  unsigned maxval = header.Number("maxval", 1, 65535);
  g.depth = DepthOfMaxval(maxval);
  if (g.depth == 0) {
    header.Fail("maxval " + std::to_string(maxval) + " is no 2^D-1 for D from 8 to 16");
  }
  std::string_view pixels = header.Pixels();
  // Too few and too many bytes both fail, which keeps the copies below inside the data and the
  // image.
  if (pixels.size() != FrameBytes(g)) {
    header.Fail("holds " + std::to_string(pixels.size()) + " pixel bytes, " + Describe(g) +
                " takes " + std::to_string(FrameBytes(g)));
  }
  Image image(g);
  if (BytesPerPixel(g) == 1) {
    std::copy(pixels.begin(), pixels.end(), image.pixels.begin());
    return image;
  }
  const auto *from = reinterpret_cast<const unsigned char *>(pixels.data());
  std::uint8_t *to = image.pixels.data();
  for (std::size_t i = 0, n = PixelCount(g); i < n; ++i, from += 2, to += 2) {
    auto word = static_cast<std::uint16_t>((from[0] << 8) | from[1]);
    // A two-byte word can exceed the depth: with maxval 1023, the bytes 04 00 make 1024 and are
    // refused.
    if (word > maxval) {
      header.Fail("pixel value above maxval");
    }
    std::memcpy(to, &word, 2);
  }
  return image;
}

void WritePgm(const std::string &path, const Image &image) {
  WriteFileAtomically(path, EncodePgm(image));
}

Image ReadPgm(const std::string &path) { return DecodePgm(ReadFile(path), path); }

}  // namespace simboard
