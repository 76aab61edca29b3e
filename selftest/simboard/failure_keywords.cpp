/*
 * Splits a text into lines and returns, in order and in their original spelling, those that
 * contain one of a fixed list of words.
 */
#include "failure_keywords.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace simboard_test {

std::vector<std::string> lines_with_failure_keywords(const std::string& text) {
  static const char* const keywords[] = {"error",   "warn",    "fail",     "unable",
                                         "invalid", "no such", "not found"};
  std::vector<std::string> hits;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    // tolower needs a non-negative value, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* keyword : keywords)
      if (lower.find(keyword) != std::string::npos) {
        hits.push_back(line);
        // A line with two keywords, such as "error: failed", is listed once.
        break;
      }
  }
  return hits;
}

}  // namespace simboard_test
