// googletest's own options as the parser of googletest 1.12 takes them:
// which words it reads, and which it takes for a mistyped option of its own,
// for which it prints its help and runs no test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every option googletest documents or reads, as written on the command
// line: "--gtest_filter=" for one that needs a value, "--gtest_shuffle" for
// one whose value may be left out; "--help" too.
const std::vector<std::string> &GoogletestOptions();

// "--", "-" or "/", then "gtest_" or "gtest-" (not "gtest_internal_"): left
// in argv after googletest's initialisation, such a word was not one it could
// read, and made it print its help.
bool LooksLikeGoogletestOption(std::string_view argument);

// A line of a --gtest_flagfile= file that googletest reads; any other line
// makes it print its help. Only its options are read there, never a flag file.
bool GoogletestReadsFlagFileLine(std::string_view line);

// The files named by --gtest_flagfile= on the command line, in order; read
// them before googletest's initialisation takes those words out of argv.
std::vector<std::string> FlagFilesNamedIn(int argc, const char *const argv[]);
