// The date in a run log's name: the local calendar date, eight digits.
#pragma once

#include <ctime>
#include <string>

// "20261218" for any moment of that day in the local time zone.
std::string RunLogDate(std::time_t when);
