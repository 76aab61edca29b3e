/*
 * Splits text into lines and searches a lower-case copy of each, while the results keep the
 * original spelling. ScreenOutput stops at the first line with a hit; LinesWithAnyKeyword goes on
 * to the end. Keywords are not folded, so they must be given in lower case to match.
 */
#include "screening_model.h"

#include <utility>

namespace {

std::string Folded(std::string line) {
  for (char &c : line) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return line;
}

std::optional<std::size_t> FirstKeywordIn(const std::string &line,
                                          const std::vector<std::string> &keywords) {
  const std::string folded = Folded(line);
  // The order of the list decides, not the position in the line: with keywords "fail" and "error",
  // the line "Error: fail" gives index 0.
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    if (folded.find(keywords[k]) != std::string::npos) {
      return k;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> SplitLines(const std::string &output) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < output.size()) {
    std::size_t end = output.find('\n', begin);
    if (end == std::string::npos) {
      end = output.size();
    }
    lines.push_back(output.substr(begin, end - begin));
    // Steps over the newline. "a\n\nb" gives "a", "" and "b", while "a\n" leaves begin at 2, the
    // size, and ends the loop.
    begin = end + 1;
  }
  return lines;
}

std::vector<std::string> LinesWithAnyKeyword(const std::string &text,
                                             const std::vector<std::string> &keywords) {
  std::vector<std::string> hits;
  for (std::string &line : SplitLines(text)) {
    if (FirstKeywordIn(line, keywords)) {
      hits.push_back(std::move(line));
    }
  }
  return hits;
}

ScreeningVerdict ScreenOutput(const std::string &output, const std::vector<std::string> &keywords) {
  ScreeningVerdict verdict;
  for (std::string &line : SplitLines(output)) {
    // The search has to come before the move, which takes the text out of line. The failing line
    // is still logged before the loop ends.
    verdict.keyword = FirstKeywordIn(line, keywords);
    verdict.logged_lines.push_back(std::move(line));
    if (verdict.keyword) {
      break;
    }
  }
  return verdict;
}
