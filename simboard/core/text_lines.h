// Line-by-line walk over a text file's content.
#pragma once

#include <string_view>

namespace simboard {

// Calls visit(line, line_number) for each line, numbered from 1, without its
// '\n'; a last line without '\n' is a line too.
template <typename Visit>
void ForEachLine(std::string_view text, Visit &&visit) {
  int line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    visit(text.substr(0, end), ++line_number);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// Without blanks, tabs and carriage returns at either end.
inline std::string_view Trimmed(std::string_view text) {
  const char *blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The part of a line before its '#' comment.
inline std::string_view WithoutComment(std::string_view line) {
  return line.substr(0, line.find('#'));
}

}  // namespace simboard
