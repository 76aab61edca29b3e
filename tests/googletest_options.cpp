#include "googletest_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

enum class Value { kOptional, kText, kInteger };

struct GoogletestFlag {
  const char *name;  // after "gtest_"
  Value value;
};

// The flags googletest's parser tries, in its order.
constexpr GoogletestFlag kFlags[] = {
    {"also_run_disabled_tests", Value::kOptional},
    {"break_on_failure", Value::kOptional},
    {"catch_exceptions", Value::kOptional},
    {"color", Value::kText},
    {"death_test_style", Value::kText},
    {"death_test_use_fork", Value::kOptional},
    {"fail_fast", Value::kOptional},
    {"filter", Value::kText},
    {"internal_run_death_test", Value::kText},
    {"list_tests", Value::kOptional},
    {"output", Value::kText},
    {"brief", Value::kOptional},
    {"print_time", Value::kOptional},
    {"print_utf8", Value::kOptional},
    {"random_seed", Value::kInteger},
    {"repeat", Value::kInteger},
    {"recreate_environments_when_repeating", Value::kOptional},
    {"shuffle", Value::kOptional},
    {"stack_trace_depth", Value::kInteger},
    {"stream_result_to", Value::kText},
    {"throw_on_failure", Value::kOptional},
};

constexpr std::string_view kInternal = "internal_";

bool SkipPrefix(std::string_view prefix, std::string_view &text) {
  if (text.substr(0, prefix.size()) != prefix) {
    return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

// googletest's reading of a 32-bit number: all of the text, in range.
bool IsInteger32(std::string_view text) {
  const std::string digits(text);
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(digits.c_str(), &end, 10);
  return *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

bool Reads(const GoogletestFlag &flag, std::string_view line) {
  if (!SkipPrefix("--gtest_", line) || !SkipPrefix(flag.name, line)) {
    return false;
  }
  if (flag.value == Value::kOptional && line.empty()) {
    return true;
  }
  return SkipPrefix("=", line) && (flag.value != Value::kInteger || IsInteger32(line));
}

}  // namespace

const std::vector<std::string> &GoogletestOptions() {
  static const std::vector<std::string> options = [] {
    std::vector<std::string> written;
    for (const GoogletestFlag &flag : kFlags) {
      const std::string_view name = flag.name;
      if (name.substr(0, kInternal.size()) != kInternal) {
        written.push_back("--gtest_" + std::string(name) +
                          (flag.value == Value::kOptional ? "" : "="));
      }
    }
    written.push_back("--gtest_flagfile=");
    written.push_back("--help");
    return written;
  }();
  return options;
}

bool LooksLikeGoogletestOption(std::string_view argument) {
  if (!SkipPrefix("--", argument) && !SkipPrefix("-", argument) && !SkipPrefix("/", argument)) {
    return false;
  }
  if (SkipPrefix("gtest_", argument)) {
    return argument.substr(0, kInternal.size()) != kInternal;
  }
  return SkipPrefix("gtest-", argument);
}

bool GoogletestReadsFlagFileLine(std::string_view line) {
  for (const GoogletestFlag &flag : kFlags) {
    if (Reads(flag, line)) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> FlagFilesNamedIn(int argc, const char *const argv[]) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (SkipPrefix("--gtest_flagfile=", argument)) {
      files.emplace_back(argument);
    }
  }
  return files;
}
