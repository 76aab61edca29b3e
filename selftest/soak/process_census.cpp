#include "process_census.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "process_listing.h"

namespace {

// The parent field of /proc/PID/stat; it follows the command name, which is
// in parentheses and may itself hold ")" and blanks. -1 once the process has
// gone.
long ParentOf(pid_t pid) {
  const std::string stat = ReadProcText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) {
    return -1;
  }
  // ") S PPID ..."
  const std::size_t parent_begin = stat.find(' ', name_end + 2);
  if (parent_begin == std::string::npos) {
    return -1;
  }
  return std::strtol(stat.c_str() + parent_begin + 1, nullptr, 10);
}

}  // namespace

ProcessCensus TakeCensus() {
  ProcessCensus census{OpenDescriptors().size(), 0};
  const long self = getpid();
  for (const pid_t pid : ProcessIds()) {
    if (ParentOf(pid) == self) {
      ++census.child_processes;
    }
  }
  return census;
}
