// Strict decimal parsing: the whole text must be the number.
#pragma once

#include <optional>
#include <string_view>

namespace simboard {

// An optional leading '-', then digits only; no blanks, no '+', no overflow.
std::optional<long long> ParseInteger(std::string_view text);

// parse_integer limited to [min, max].
std::optional<long long> ParseIntegerIn(std::string_view text, long long min, long long max);

}  // namespace simboard
