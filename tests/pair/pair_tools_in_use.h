// The board tools of this tool directory that are using the pair now and
// that no run of this pair's records started: a tool run by hand, another
// user's, another run's. They are only named, never stopped: a name, a
// directory and arguments prove nothing about who started a process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct PairUnitTexts {
  std::string tvg;
  std::string r7;
};

// One line for each such process outside this run and outside `named`.
std::vector<std::string> NamePairToolsInUse(const PairUnitTexts &units,
                                            const std::vector<pid_t> &named);
