// A run log's base name, PREFIX-output-YYYYMMDD-NNNNNN: the log is named
// after it, and so is the test's temporary directory. Its form is known here
// alone, for the names the run makes and for the check that a directory a
// dead run recorded is one that a run makes.
#pragma once

#include <ctime>
#include <string>

// "20261218" for any moment of that day in the local time zone.
std::string RunLogDate(std::time_t when);

// The base name for the prefix, the date of `when` and the six-digit number.
std::string RunLogBaseName(const std::string &prefix, std::time_t when, int number);

// Whether name is a base name that RunLogBaseName makes for the prefix.
bool IsRunLogBaseName(const std::string &prefix, const std::string &name);
