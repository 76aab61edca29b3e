/*
 * Compares descriptor links and the kernel's record of blocked calls under /proc to find which
 * process of a tool's subtree sleeps in a read of the tool's own input pipe.
 */
#include "process/input_wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "process/proc_stat.h"
#include "process/session_processes.h"

namespace {

std::string DescriptorTarget(pid_t pid, int fd) {
  return LinkTarget("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd));
}

// /proc/PID/syscall: the number of the call a sleeping process is blocked
// in, then its arguments in hex; "running" while it runs.
bool BlockedReading(pid_t pid, int fd) {
  std::istringstream fields(ProcFileText("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  std::string first_argument;
  // The word "running" or an empty text does not parse as a number and counts as not blocked.
  if (!(fields >> number >> first_argument)) {
    return false;
  }
  return (number == SYS_read || number == SYS_readv) &&
         std::strtoul(first_argument.c_str(), nullptr, 16) == static_cast<unsigned long>(fd);
}

}  // namespace

std::optional<pid_t> ReaderOfStandardInput(pid_t tool) {
  const std::string input = DescriptorTarget(tool, STDIN_FILENO);
  if (input.rfind("pipe:[", 0) != 0) {
    return std::nullopt;
  }
  for (pid_t pid : SubtreeOf(tool)) {
    // A pipe's link text carries its inode number, so equal texts mean the same pipe; a child with
    // redirected input is passed over.
    if (DescriptorTarget(pid, STDIN_FILENO) == input && BlockedReading(pid, STDIN_FILENO)) {
      return pid;
    }
  }
  return std::nullopt;
}
