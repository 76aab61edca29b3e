/*
 * Answers questions about processes by reading their text files under /proc and searching them.
 */
#include "process_scan.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "process_listing.h"

namespace e2e {

namespace fs = std::filesystem;

bool StatusMaskHolds(pid_t pid, const std::string &mask, int signal_number) {
  std::istringstream status(ReadProcText("/proc/" + std::to_string(pid) + "/status"));
  const std::string label = mask + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(label, 0) == 0) {
      // The mask is hexadecimal with signal 1 in the lowest bit. For signal 15 and a mask of 4000,
      // the shift by 14 leaves 1, so the signal is held.
      return (std::stoull(line.substr(label.size()), nullptr, 16) >> (signal_number - 1)) & 1;
    }
  }
  return false;
}

std::vector<pid_t> ProcessesMarkedByRun(pid_t run_pid) {
  // The closing point keeps pid 12 from matching the mark of run 123.
  const std::string mark =
      std::string("INTEG_TEST_ZUTVG_ZUR7_RUN=") + std::to_string(run_pid) + ".";
  std::vector<pid_t> marked;
  for (pid_t pid : ProcessIds()) {
    const std::string environment = ReadProcText("/proc/" + std::to_string(pid) + "/environ");
    const size_t at = environment.find(mark);
    // Variables are separated by NUL bytes, so a match counts only at the start or right after
    // one, not inside another variable's value.
    if (at != std::string::npos && (at == 0 || environment[at - 1] == '\0') &&
        !CommandLineOf(pid).empty()) {
      marked.push_back(pid);
    }
  }
  return marked;
}

std::string CommandLineOf(pid_t pid) {
  std::string words = ReadProcText("/proc/" + std::to_string(pid) + "/cmdline");
  // The last argument's terminator goes first, or it would become a trailing blank.
  if (!words.empty() && words.back() == '\0') {
    words.pop_back();
  }
  std::replace(words.begin(), words.end(), '\0', ' ');
  return words;
}

}  // namespace e2e
