// A plain reference for the command runner's screening rule, written for
// clarity rather than speed: the output is split at "\n", each line is
// folded to lower case (A to Z only) and searched for each keyword in list
// order; the first line holding any keyword fails with the first keyword of
// the list found in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ScreeningVerdict {
  std::optional<std::size_t> keyword;     // index of the keyword that failed
  std::vector<std::string> logged_lines;  // through the failing line, or all
};

ScreeningVerdict ScreenOutput(const std::string &output, const std::vector<std::string> &keywords);

// A final "\n" ends the last line and starts no empty one.
std::vector<std::string> SplitLines(const std::string &output);

// The lines of text that hold any of the keywords, folded as above.
std::vector<std::string> LinesWithAnyKeyword(const std::string &text,
                                             const std::vector<std::string> &keywords);
