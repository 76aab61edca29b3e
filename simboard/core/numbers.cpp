/*
 * Parses whole decimal integers with std::from_chars, optionally within a range, and reports
 * failure as an empty optional.
 */
#include "core/numbers.h"

#include <charconv>

namespace simboard {

std::optional<long long> ParseInteger(std::string_view text) {
  long long value = 0;
  const char *end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  // from_chars accepts a numeric prefix: "12x" yields 12 but stops at the x, so stop must reach
  // end.
  if (text.empty() || ec != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<long long> ParseIntegerIn(std::string_view text, long long min, long long max) {
  std::optional<long long> value = ParseInteger(text);
  if (!value || *value < min || *value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace simboard
