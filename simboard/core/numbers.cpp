#include "core/numbers.h"

#include <charconv>

namespace simboard {

std::optional<long long> parse_integer(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<long long> parse_integer_in(std::string_view text, long long min,
                                          long long max) {
  std::optional<long long> value = parse_integer(text);
  if (!value || *value < min || *value > max) return std::nullopt;
  return value;
}

}  // namespace simboard
