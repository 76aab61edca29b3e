// The words that fail a test when a line of a tool's output holds one, in
// any letter case. Their order matters: a line with several is reported
// with the first of them in this list.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> FailureKeywords();
