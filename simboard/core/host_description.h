// The simulated host: which boards are installed at which units, and which
// simulator output is cabled to which grabber input.
//
// Text format, one item a line, '#' starts a comment:
//   board TYPE UNIT SERIAL FIRMWARE   TYPE is r7, tvg or a numeric type code
//   wire TVG_UNIT R7_UNIT             the simulator's output feeds the grabber
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simboard {

struct Board {
  std::uint32_t type = 0;
  std::int32_t unit = 0;
  std::uint32_t serial = 0;
  std::string firmware;
};

struct Wire {
  std::int32_t tvg_unit = 0;
  std::int32_t r7_unit = 0;
};

struct HostDescription {
  std::vector<Board> boards;  // in the order listed
  std::vector<Wire> wires;

  const Board *Find(std::uint32_t type, std::int32_t unit) const;
  std::vector<const Board *> AtUnit(std::int32_t unit) const;
  // The simulator unit whose output reaches this grabber's input.
  std::optional<std::int32_t> SourceOf(std::int32_t r7_unit) const;
};

// R7 grabber at unit 0, TVG simulator at unit 1, TVG 1 wired to R7 0.
extern const char kDefaultHostDescription[];

HostDescription ParseHostDescription(std::string_view text, const std::string &source);

// "R7 frame grabber", "TVG image simulator" or "board of type N".
std::string BoardTypeName(std::uint32_t type);

}  // namespace simboard
