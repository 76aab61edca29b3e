#include "process_scan.h"

#include <signal.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace e2e {

namespace fs = std::filesystem;

namespace {

bool IsProcessEntry(const std::string &name) {
  if (name.empty()) return false;
  for (char byte : name)
    if (!std::isdigit(static_cast<unsigned char>(byte))) return false;
  return true;
}

}  // namespace

std::vector<ProcessSeen> ProcessesRunningFrom(const std::string &dir) {
  const std::string prefix = dir + "/";
  std::vector<ProcessSeen> seen;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsProcessEntry(name)) continue;
    std::error_code unreadable;  // gone meanwhile, a zombie, or not ours
    const std::string exe = fs::read_symlink(it->path() / "exe", unreadable).string();
    if (!unreadable && exe.compare(0, prefix.size(), prefix) == 0)
      seen.push_back({static_cast<pid_t>(std::stol(name)), exe});
  }
  return seen;
}

void KillProcesses(const std::vector<ProcessSeen> &processes) {
  for (const ProcessSeen &process : processes) ::kill(process.pid, SIGKILL);
}

}  // namespace e2e
