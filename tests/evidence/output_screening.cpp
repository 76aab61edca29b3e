// Screening a line at a time costs about ten times what the pipe itself
// costs, so the output is folded and searched in blocks of whole lines; only
// the line holding the earliest hit is examined keyword by keyword.
#include "evidence/output_screening.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "evidence/keyword_search.h"

namespace {

constexpr size_t kBlockSize = 256 * 1024;

// The end of a block of whole lines from begin: those that end within
// kBlockSize bytes, or the one line that starts there when it is longer.
size_t BlockEnd(std::string_view output, size_t begin) {
  const size_t window_end = std::min(output.size(), begin + kBlockSize);
  if (window_end == output.size()) {
    return window_end;
  }
  const void *newline = memrchr(output.data() + begin, '\n', window_end - begin);
  if (newline == nullptr) {
    newline = std::memchr(output.data() + window_end, '\n', output.size() - window_end);
  }
  if (newline == nullptr) {
    return output.size();
  }
  return static_cast<size_t>(static_cast<const char *>(newline) - output.data()) + 1;
}

// Keywords that can match within one line; one with a newline could only
// match across two.
std::vector<std::string_view> LineKeywords(const std::vector<std::string> &keywords) {
  std::vector<std::string_view> line_keywords;
  for (const std::string &keyword : keywords) {
    if (keyword.find('\n') == std::string::npos) {
      line_keywords.push_back(keyword);
    }
  }
  return line_keywords;
}

OffendingLine LineAround(std::string_view output, size_t block_begin, size_t hit) {
  const void *newline_before = memrchr(output.data() + block_begin, '\n', hit - block_begin);
  const size_t begin =
      newline_before == nullptr
          ? block_begin
          : static_cast<size_t>(static_cast<const char *>(newline_before) - output.data()) + 1;
  const size_t newline_after = output.find('\n', hit);
  const size_t end = newline_after == std::string_view::npos ? output.size() : newline_after;
  return {begin, end, 0};
}

size_t FirstKeywordInLine(std::string_view line, const std::vector<std::string> &keywords) {
  std::string lowered(line.size(), '\0');
  FoldToLowerCase(line.data(), line.size(), lowered.data());
  for (size_t i = 0; i < keywords.size(); ++i) {
    if (testing::Value(lowered, testing::HasSubstr(keywords[i]))) {
      return i;
    }
  }
  return keywords.size();
}

}  // namespace

std::optional<OffendingLine> FindOffendingLine(std::string_view output,
                                               const std::vector<std::string> &keywords) {
  const KeywordSearch search(LineKeywords(keywords));
  std::string folded;
  for (size_t begin = 0; begin < output.size();) {
    const size_t end = BlockEnd(output, begin);
    folded.resize(end - begin);
    FoldToLowerCase(output.data() + begin, end - begin, folded.data());
    const size_t hit = search.EarliestIn(folded);
    if (hit != std::string_view::npos) {
      OffendingLine line = LineAround(output, begin, begin + hit);
      line.keyword = FirstKeywordInLine(output.substr(line.begin, line.end - line.begin), keywords);
      return line;
    }
    begin = end;
  }
  return std::nullopt;
}
