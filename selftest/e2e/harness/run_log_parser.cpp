/*
 * Reads a run log from front to back, cutting recognised parts off a view of the text that
 * remains. Skip and Take do the cutting, and LogReader uses them for the set-up lines and then for
 * one block after another until the text no longer starts like a block. What remains is kept as
 * unparsed, so unexpected text is not lost. The summaries are made from the parsed blocks and
 * leave out the timings, which makes them comparable between runs.
 */
#include "run_log_parser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace e2e {

namespace {

constexpr std::string_view kCurrentDirectory = "Current Directory: ";
constexpr std::string_view kTemporaryDirectory = "Temporary Directory: ";
constexpr std::string_view kRunning = "\nRunning: ";
constexpr std::string_view kBackgroundBanner =
    "\n--- --- --- --- --- --- --- --- --- --- --- ---\n\n"
    "(in the background [i.e. alongside] 'grab') \n\nRunning: ";
constexpr std::string_view kResultStart = "\nCommand '";

// Leaves rest untouched when the prefix is not there, so a caller can try another prefix next.
bool Skip(std::string_view &rest, std::string_view prefix) {
  if (rest.substr(0, prefix.size()) != prefix) {
    return false;
  }
  rest.remove_prefix(prefix.size());
  return true;
}

// The text of rest up to the terminator, which is skipped too.
bool Take(std::string_view &rest, std::string_view terminator, std::string &field) {
  // When the terminator is missing, neither rest nor field changes.
  const size_t found = rest.find(terminator);
  if (found == std::string_view::npos) {
    return false;
  }
  field = std::string(rest.substr(0, found));
  rest.remove_prefix(found + terminator.size());
  return true;
}

bool IsInteger(const std::string &text) {
  // Starts after a minus sign, if there is one; "-" alone then has no digit left and is refused,
  // as is an empty text.
  size_t digit = !text.empty() && text[0] == '-' ? 1 : 0;
  if (digit == text.size()) {
    return false;
  }
  for (; digit < text.size(); ++digit) {
    if (!std::isdigit(static_cast<unsigned char>(text[digit]))) {
      return false;
    }
  }
  return true;
}

// "Command 'P' V after S seconds." or "Command 'P' V after S seconds, exit N."
std::optional<ResultLine> ParseResultLine(std::string_view line) {
  ResultLine result;
  // The fields are cut off in the order they are written: "Command './grab' FAILED after 2.431
  // seconds, exit 3." gives "./grab", "FAILED" and "2.431", and leaves ", exit 3." for the code
  // below.
  if (!Skip(line, "Command '") || !Take(line, "' ", result.program) ||
      !Take(line, " after ", result.verdict) || !Take(line, " seconds", result.seconds)) {
    return std::nullopt;
  }
  if (line == ".") {
    return result;
  }
  std::string status;
  // Nothing may follow the final point, so a line with more text after it is not a result.
  if (!Skip(line, ", exit ") || !Take(line, ".", status) || !line.empty() || !IsInteger(status)) {
    return std::nullopt;
  }
  result.exit = std::atoi(status.c_str());
  return result;
}

// The announcement writes each argument followed by one blank.
std::vector<std::string> Words(std::string_view announcement) {
  // "./a b " gives "./a" and "b". Two blanks in a row give an empty word between them, which keeps
  // an empty argument visible.
  std::vector<std::string> words;
  std::string word;
  while (Take(announcement, " ", word)) {
    words.push_back(word);
  }
  if (!announcement.empty()) {
    words.emplace_back(announcement);
  }
  return words;
}

// Holds a view and not a copy, so the text must outlive the reader.
class LogReader {
 public:
  explicit LogReader(std::string_view text) : rest_(text) {}

  RunLog Read() {
    RunLog log;
    log.current_directory = LineAfter(kCurrentDirectory);
    log.temporary_directory = LineAfter(kTemporaryDirectory);
    // A block takes at least its opening text from rest_, so the loop ends.
    while (std::optional<LogBlock> block = Block()) {
      log.blocks.push_back(*block);
    }
    log.unparsed = std::string(rest_);
    return log;
  }

 private:
  // The rest of a line that begins with prefix, without its newline.
  std::optional<std::string> LineAfter(std::string_view prefix) {
    if (!Skip(rest_, prefix)) {
      return std::nullopt;
    }
    return Line();
  }

  std::string Line() {
    std::string line;
    if (Take(rest_, "\n", line)) {
      return line;
    }
    // The last line of a log that was cut off may lack its newline; it is taken whole.
    line = std::string(rest_);
    rest_ = {};
    return line;
  }

  std::optional<LogBlock> Block() {
    LogBlock block;
    // A failed Skip consumes nothing, so the plain opening can be tried after the banner.
    block.background = Skip(rest_, kBackgroundBanner);
    if (!block.background && !Skip(rest_, kRunning)) {
      return std::nullopt;
    }
    block.announcement = Line();
    block.command = Words(block.announcement);
    ReadOutputAndResult(block);
    return block;
  }

  // The output ends at the first result line, or, when the block was cut
  // short, where the next block begins or the text ends.
  void ReadOutputAndResult(LogBlock &block) {
    // The banner itself contains "\nRunning: " further on, so the smaller position is where a
    // background block really begins. A missing opening gives npos, the largest value, which min
    // passes over.
    const size_t next_block = std::min(rest_.find(kRunning), rest_.find(kBackgroundBanner));
    for (size_t found = rest_.find(kResultStart); found < next_block;
         found = rest_.find(kResultStart, found + 1)) {
      const size_t line_end = rest_.find('\n', found + 1);
      // A result line without its newline was cut off while being written, so it stays in the
      // output.
      if (line_end == std::string_view::npos) {
        break;
      }
      block.result = ParseResultLine(rest_.substr(found + 1, line_end - found - 1));
      // The program's own output may hold a line that starts like a result; the search goes on
      // behind it.
      if (!block.result) {
        continue;
      }
      // The newline in front of "Command '" belongs to the result and is left out of the output.
      block.output = std::string(rest_.substr(0, found));
      rest_.remove_prefix(line_end + 1);
      return;
    }
    const size_t stop = std::min(next_block, rest_.size());
    block.output = std::string(rest_.substr(0, stop));
    rest_.remove_prefix(stop);
  }

  std::string_view rest_;
};

}  // namespace

RunLog ParseRunLog(const std::string &text) { return LogReader(text).Read(); }

std::string Summary(const LogBlock &block) {
  std::string summary = block.background ? "[background] " : "";
  // The announcement usually brings its own trailing blank, so none is added: "./grab " becomes
  // "./grab => './grab' finished, exit 0".
  summary += block.announcement + "=> ";
  if (!block.result) {
    return summary + "no result";
  }
  summary += "'" + block.result->program + "' " + block.result->verdict;
  if (block.result->exit) {
    summary += ", exit " + std::to_string(*block.result->exit);
  }
  return summary;
}

std::vector<std::string> Summaries(const RunLog &log) {
  std::vector<std::string> summaries;
  for (const LogBlock &block : log.blocks) {
    summaries.push_back(Summary(block));
  }
  return summaries;
}

bool IsMillisecondFigure(const std::string &seconds) {
  const size_t point = seconds.find('.');
  // For "2.431" the point is at 1 and 5 - 1 is 4, the point and three digits. "2.43" and ".431"
  // are refused.
  if (point == std::string::npos || point == 0 || seconds.size() - point != 4) {
    return false;
  }
  for (size_t i = 0; i < seconds.size(); ++i) {
    // Only the first point is exempt, so a second one fails the digit test.
    if (i != point && !std::isdigit(static_cast<unsigned char>(seconds[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace e2e
