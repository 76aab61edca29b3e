// Command lines of the board tools: single-letter options, each given once
// as a separate word. Options that take a value are required; flags are not.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace simboard {

struct OptionRule {
  char letter;
  bool takes_value;
};

class Options {
 public:
  // Throws UsageError for an unknown option, a missing value, a missing or
  // repeated option, or a stray argument.
  static Options Parse(int argc, const char *const *argv, std::initializer_list<OptionRule> rules);

  const std::string &Value(char letter) const { return values_.at(letter); }
  bool Flag(char letter) const { return flags_.count(letter) != 0; }
  long long Number(char letter, long long min, long long max) const;
  std::int32_t Unit() const;  // the value of -u

 private:
  std::map<char, std::string> values_;
  std::set<char> flags_;
};

}  // namespace simboard
