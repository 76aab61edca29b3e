// A run log split into its parts: the two set-up lines, then one block per
// program run, each with its announcement, its output and its result line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ResultLine {
  std::string program;
  std::string verdict;      // "finished" or "FAILED"
  std::string seconds;      // as written, e.g. "2.431"
  std::optional<int> exit;  // absent for the background program
};

struct LogBlock {
  bool background = false;           // announced by the background banner
  std::string announcement;          // the "Running: " line's rest, as written
  std::vector<std::string> command;  // the announced arguments
  std::string output;                // the bytes between announcement and result
  std::optional<ResultLine> result;  // absent when the block was cut short
};

struct RunLog {
  std::optional<std::string> current_directory;
  std::optional<std::string> temporary_directory;
  std::vector<LogBlock> blocks;
  std::string unparsed;  // whatever follows the last block it could read
};

RunLog ParseRunLog(const std::string &text);

// One line per block, "[background] " for the background one, then the
// command, " => " and the result (or "no result"): structure without timings.
std::string Summary(const LogBlock &block);
std::vector<std::string> Summaries(const RunLog &log);

// The seconds of a result line are digits, a point and exactly three digits.
bool IsMillisecondFigure(const std::string &seconds);

}  // namespace e2e
