/*
 * Parses the text description of the simulated host and answers lookups on the result.
 * ParseHostDescription strips comments and feeds the lines to a HostParser, which gathers boards
 * and wires in one HostDescription and hands it over through Take. A wire is checked against the
 * boards read so far, so board lines must come before the wires that use them. The first bad line
 * ends the parsing with a ToolError that names the source and the line.
 */
#include "core/host_description.h"

#include <limits>
#include <sstream>

#include "core/error.h"
#include "core/numbers.h"
#include "core/text_lines.h"
#include "tarq/vorn_boards.h"

namespace simboard {

const char kDefaultHostDescription[] =
    "# Simulated host: board TYPE UNIT SERIAL FIRMWARE, wire TVG_UNIT R7_UNIT\n"
    "board r7 0 7300412 3.2.0\n"
    "board tvg 1 6900917 2.5.1\n"
    "wire 1 0\n";

namespace {

class HostParser {
 public:
  explicit HostParser(std::string source) : source_(std::move(source)) {}

  void AddLine(std::string_view line, int line_number) {
    // Remembered so that Fail can name the line from whichever helper finds the error.
    line_ = line_number;
    std::istringstream words{std::string(line)};
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
      fields.push_back(word);
    }
    if (fields.empty()) {
      return;
    }
    // The field count is part of the match, so a board line with a missing or extra word ends in
    // the Fail below. A firmware version therefore cannot contain blanks.
    if (fields[0] == "board" && fields.size() == 5) {
      return AddBoard(fields);
    }
    if (fields[0] == "wire" && fields.size() == 3) {
      return AddWire(fields);
    }
    Fail("expected 'board TYPE UNIT SERIAL FIRMWARE' or 'wire TVG_UNIT R7_UNIT'");
  }

  // Moves the description out, so it is meant to be called once, after the last line.
  HostDescription Take() { return std::move(host_); }

 private:
  void AddBoard(const std::vector<std::string> &fields) {
    Board board;
    board.type = TypeCode(fields[1]);
    board.unit = Unit(fields[2]);
    board.serial = static_cast<std::uint32_t>(
        Number(fields[3], 0, std::numeric_limits<std::uint32_t>::max(), "serial"));
    board.firmware = fields[4];
    // Type and unit together identify a board: an R7 and a TVG may share unit 0, two R7 boards may
    // not.
    if (host_.Find(board.type, board.unit)) {
      Fail("a second " + BoardTypeName(board.type) + " at unit " + fields[2]);
    }
    host_.boards.push_back(board);
  }

  void AddWire(const std::vector<std::string> &fields) {
    Wire wire{Unit(fields[1]), Unit(fields[2])};
    if (!host_.Find(VORN_BOARD_TYPE_TVG, wire.tvg_unit)) {
      Fail("wire from unit " + fields[1] + ", which is no TVG image simulator");
    }
    if (!host_.Find(VORN_BOARD_TYPE_R7, wire.r7_unit)) {
      Fail("wire to unit " + fields[2] + ", which is no R7 frame grabber");
    }
    // One wire at each end is the rule that lets SourceOf stop at its first match. After "wire 1
    // 0", both "wire 1 2" and "wire 3 0" are refused.
    for (const Wire &other : host_.wires) {
      if (other.tvg_unit == wire.tvg_unit || other.r7_unit == wire.r7_unit) {
        Fail("a board end can take one wire only");
      }
    }
    host_.wires.push_back(wire);
  }

  std::uint32_t TypeCode(const std::string &text) const {
    if (text == "r7") {
      return VORN_BOARD_TYPE_R7;
    }
    if (text == "tvg") {
      return VORN_BOARD_TYPE_TVG;
    }
    // Any other type is read as a number, so a host can also hold boards that BoardTypeName has no
    // name for.
    return static_cast<std::uint32_t>(
        Number(text, 0, std::numeric_limits<std::uint32_t>::max(), "type"));
  }

  std::int32_t Unit(const std::string &text) const {
    return static_cast<std::int32_t>(
        Number(text, 0, std::numeric_limits<std::int32_t>::max(), "unit"));
  }

  long long Number(const std::string &text, long long min, long long max, const char *what) const {
    std::optional<long long> value = ParseIntegerIn(text, min, max);
    if (!value) {
      Fail(std::string("bad ") + what + " '" + text + "'");
    }
    return *value;
  }

  [[noreturn]] void Fail(const std::string &what) const {
    throw ToolError(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  std::string source_;
  int line_ = 0;
  HostDescription host_;
};

}  // namespace

// The result points into boards, so adding a board or destroying the description can leave it
// dangling. The same goes for the pointers from AtUnit.
const Board *HostDescription::Find(std::uint32_t type, std::int32_t unit) const {
  for (const Board &board : boards) {
    if (board.type == type && board.unit == unit) {
      return &board;
    }
  }
  return nullptr;
}

std::vector<const Board *> HostDescription::AtUnit(std::int32_t unit) const {
  std::vector<const Board *> found;
  for (const Board &board : boards) {
    if (board.unit == unit) {
      found.push_back(&board);
    }
  }
  return found;
}

std::optional<std::int32_t> HostDescription::SourceOf(std::int32_t r7_unit) const {
  for (const Wire &wire : wires) {
    if (wire.r7_unit == r7_unit) {
      return wire.tvg_unit;
    }
  }
  return std::nullopt;
}

HostDescription ParseHostDescription(std::string_view text, const std::string &source) {
  HostParser parser(source);
  ForEachLine(text, [&](std::string_view line, int line_number) {
    parser.AddLine(WithoutComment(line), line_number);
  });
  return parser.Take();
}

std::string BoardTypeName(std::uint32_t type) {
  if (type == VORN_BOARD_TYPE_R7) {
    return "R7 frame grabber";
  }
  if (type == VORN_BOARD_TYPE_TVG) {
    return "TVG image simulator";
  }
  return "board of type " + std::to_string(type);
}

}  // namespace simboard
