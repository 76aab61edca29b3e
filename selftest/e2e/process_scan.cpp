/*
 * Finds and inspects processes through /proc, and ends them. Each call reads afresh and keeps no
 * state; a process that cannot be read gives no entry, false or an empty string. A scan's result
 * can be passed on to be killed by pid alone, so it must be recent.
 */
#include "process_scan.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "process_listing.h"

namespace e2e {

namespace fs = std::filesystem;

std::vector<ProcessSeen> ProcessesRunningFrom(const std::string &dir) {
  // The slash keeps "/tmp/a" from matching "/tmp/ab/tool".
  const std::string prefix = dir + "/";
  std::vector<ProcessSeen> seen;
  for (const pid_t pid : ProcessIds()) {
    std::error_code unreadable;  // gone meanwhile, a zombie, or not ours
    const std::string exe =
        fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", unreadable).string();
    if (!unreadable && exe.compare(0, prefix.size(), prefix) == 0) seen.push_back({pid, exe});
  }
  return seen;
}

bool StatusMaskHolds(pid_t pid, const std::string &mask, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string label = mask + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(label, 0) == 0)
      return (std::stoull(line.substr(label.size()), nullptr, 16) >> (signal_number - 1)) & 1;
  return false;
}

std::string CommandLineOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::string words{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!words.empty() && words.back() == '\0') words.pop_back();
  std::replace(words.begin(), words.end(), '\0', ' ');
  return words;
}

void KillProcesses(const std::vector<ProcessSeen> &processes) {
  for (const ProcessSeen &process : processes) ::kill(process.pid, SIGKILL);
}

void KillAndReap(pid_t child) {
  kill(child, SIGKILL);
  // Retries only when a signal interrupted the wait; another error, such as no such child, ends
  // it.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace e2e
