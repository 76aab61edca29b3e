// Binary PGM (P5) files: 8-bit pixels for depth 8, 16-bit big-endian ones
// with maxval 2^depth - 1 for depths 9 to 16.
#pragma once

#include <string>
#include <string_view>

#include "core/image.h"

namespace simboard {

std::string EncodePgm(const Image &image);

// The depth comes from maxval, which must be 2^D - 1 for D from 8 to 16.
// source names the data in error messages.
Image DecodePgm(std::string_view data, const std::string &source);

void WritePgm(const std::string &path, const Image &image);
Image ReadPgm(const std::string &path);

}  // namespace simboard
