// Screening a line at a time costs about ten times what the pipe itself
// costs, so the output is folded and searched in blocks of whole lines; only
// the line holding the earliest hit is examined keyword by keyword.
#include "output_screening.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 256 * 1024;

// The "C" locale's tolower, without a call per byte.
void FoldToLowerCase(const char *from, size_t size, char *to) {
  for (size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(from[i]);
    const bool upper = byte >= 'A' && byte <= 'Z';
    to[i] = static_cast<char>(upper ? byte + ('a' - 'A') : byte);
  }
}

// The end of the last whole line that starts in the next kBlockSize bytes.
size_t BlockEnd(std::string_view output, size_t begin) {
  const size_t window_end = std::min(output.size(), begin + kBlockSize);
  if (window_end == output.size()) {
    return window_end;
  }
  const void *newline =
      memrchr(output.data() + begin, '\n', window_end - begin);
  if (newline == nullptr) {
    newline = std::memchr(output.data() + window_end, '\n',
                          output.size() - window_end);
  }
  if (newline == nullptr) {
    return output.size();
  }
  return static_cast<size_t>(static_cast<const char *>(newline) -
                             output.data()) +
         1;
}

// A keyword with a newline in it could only match across two lines.
bool CanMatchWithinLine(const std::string &keyword) {
  return keyword.find('\n') == std::string::npos;
}

// Offset of the earliest keyword hit in the folded block, or npos.
size_t EarliestHit(std::string_view folded,
                   const std::vector<std::string> &keywords) {
  size_t earliest = std::string_view::npos;
  for (const std::string &keyword : keywords) {
    if (!CanMatchWithinLine(keyword)) {
      continue;
    }
    // A hit later than the earliest one so far cannot win.
    const size_t searched =
        std::min(folded.size(), earliest == std::string_view::npos
                                    ? folded.size()
                                    : earliest + keyword.size());
    const void *hit =
        memmem(folded.data(), searched, keyword.data(), keyword.size());
    if (hit != nullptr) {
      earliest = static_cast<size_t>(static_cast<const char *>(hit) -
                                     folded.data());
    }
  }
  return earliest;
}

OffendingLine LineAround(std::string_view output, size_t block_begin,
                         size_t hit) {
  const void *newline_before =
      memrchr(output.data() + block_begin, '\n', hit - block_begin);
  const size_t begin =
      newline_before == nullptr
          ? block_begin
          : static_cast<size_t>(static_cast<const char *>(newline_before) -
                                output.data()) +
                1;
  const size_t newline_after = output.find('\n', hit);
  const size_t end =
      newline_after == std::string_view::npos ? output.size() : newline_after;
  return {begin, end, 0};
}

size_t FirstKeywordInLine(std::string_view line,
                          const std::vector<std::string> &keywords) {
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

std::optional<OffendingLine> FindOffendingLine(
    std::string_view output, const std::vector<std::string> &keywords) {
  std::string folded;
  for (size_t begin = 0; begin < output.size();) {
    const size_t end = BlockEnd(output, begin);
    folded.resize(end - begin);
    FoldToLowerCase(output.data() + begin, end - begin, folded.data());
    const size_t hit = EarliestHit(folded, keywords);
    if (hit != std::string_view::npos) {
      OffendingLine line = LineAround(output, begin, begin + hit);
      line.keyword = FirstKeywordInLine(
          output.substr(line.begin, line.end - line.begin), keywords);
      return line;
    }
    begin = end;
  }
  return std::nullopt;
}
