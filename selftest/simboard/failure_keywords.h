// The words a program driving the board tools treats as a failure when any
// line of a tool's output contains one, in any letter case.
#ifndef SELFTEST_SIMBOARD_FAILURE_KEYWORDS_H
#define SELFTEST_SIMBOARD_FAILURE_KEYWORDS_H

#include <string>
#include <vector>

namespace simboard_test {

// The lines of text that contain a failure keyword.
std::vector<std::string> lines_with_failure_keywords(const std::string& text);

}  // namespace simboard_test

#endif
