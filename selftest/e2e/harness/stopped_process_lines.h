// The run log's lines for processes that a tool or the stream left behind
// and the program stopped: "Stopped process PID left behind by 'X': CMD".
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct StoppedProcessLine {
  pid_t pid;
  std::string program;       // X, e.g. ./tvgconf
  std::string command_line;  // CMD, e.g. sleep 600
};

// Every such line of text, in order.
std::vector<StoppedProcessLine> StoppedProcessLines(const std::string &text);

// A failure for each named process that still runs its logged command line.
void ExpectNoneRunning(const std::vector<StoppedProcessLine> &lines);

}  // namespace e2e
