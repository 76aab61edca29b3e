/*
 * Parses the log's stop messages into pid, program and command line, and checks those pids against
 * the processes now running.
 */
#include "stopped_process_lines.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "process_scan.h"

namespace e2e {

std::vector<StoppedProcessLine> StoppedProcessLines(const std::string &text) {
  // The whole line must match, so text before "Stopped" rules it out.
  static const std::regex kLine("Stopped process ([0-9]+) left behind by '([^']*)': (.*)");
  std::vector<StoppedProcessLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch parts;
    if (std::regex_match(line, parts, kLine)) {
      lines.push_back({static_cast<pid_t>(std::stol(parts[1])), parts[2], parts[3]});
    }
  }
  return lines;
}

void ExpectNoneRunning(const std::vector<StoppedProcessLine> &lines) {
  for (const StoppedProcessLine &stopped : lines) {
    // Comparing command lines, not mere existence, lets a pid since reused by a different command
    // pass.
    EXPECT_NE(stopped.command_line, CommandLineOf(stopped.pid))
        << "pid " << stopped.pid << ", left behind by " << stopped.program << ", still runs";
  }
}

}  // namespace e2e
