// The option a mistyped argument was most likely meant to be, among the
// program's two and googletest's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Compares the argument's name (before any "=", without its leading dashes
// or slash, in any letter case) with each option's by the share of their
// characters that match in order (Ratcliff and Obershelp's measure, which
// favours a name that only misses a part, as --log_path does --logfile_path=).
// The best, as written on a command line ("--cfg_path="), when it is close
// enough; nothing otherwise.
std::optional<std::string> NearestOption(std::string_view argument);
