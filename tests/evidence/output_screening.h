// Finding the first line of a program's output that holds a failure keyword.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OffendingLine {
  size_t begin;    // offset of the line's first byte
  size_t end;      // offset just past its last byte; the newline is not part
  size_t keyword;  // index of the first keyword, in list order, it contains
};

// Lines end at "\n"; a final line without one still counts. Matching is on
// the ASCII-lower-cased line, so keywords are given in lower case.
std::optional<OffendingLine> FindOffendingLine(std::string_view output,
                                               const std::vector<std::string> &keywords);
