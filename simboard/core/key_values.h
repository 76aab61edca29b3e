// The "key = value" text format of camera configurations and board setups:
// one entry a line, '#' starts a comment, blank lines are ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace simboard {

class KeyValues {
 public:
  // source names the text in error messages (usually its path).
  static KeyValues Parse(std::string_view text, const std::string &source);

  const std::string &Text(const std::string &key) const;
  unsigned Number(const std::string &key, unsigned min, unsigned max) const;

 private:
  struct Entry {
    std::string value;
    int line;
  };

  explicit KeyValues(std::string source) : source_(std::move(source)) {}
  void AddLine(std::string_view line, int line_number);
  const Entry &EntryFor(const std::string &key) const;

  std::string source_;
  std::map<std::string, Entry> entries_;
};

}  // namespace simboard
