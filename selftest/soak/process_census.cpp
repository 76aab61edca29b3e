#include "process_census.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// Calls visit with every entry name of a directory except "." and "..".
void ForEachEntry(const char *directory,
                  const std::function<void(const char *)> &visit) {
  DIR *stream = opendir(directory);
  if (stream == nullptr) {
    throw std::runtime_error(std::string("cannot list ") + directory);
  }
  for (const dirent *entry = readdir(stream); entry != nullptr;
       entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      visit(entry->d_name);
    }
  }
  closedir(stream);
}

bool IsProcessId(const char *name) {
  for (const char *c = name; *c != '\0'; ++c) {
    if (std::isdigit(static_cast<unsigned char>(*c)) == 0) {
      return false;
    }
  }
  return *name != '\0';
}

// The parent field of /proc/PID/stat; it follows the command name, which is
// in parentheses and may itself hold ")" and blanks. -1 once the process has
// gone.
long ParentOf(const char *pid) {
  std::ifstream stat_file(std::string("/proc/") + pid + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(stat_file),
                         std::istreambuf_iterator<char>()};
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
  ProcessCensus census{0, 0};
  // The listing's own descriptor is counted every time alike.
  ForEachEntry("/proc/self/fd", [&](const char *) { ++census.open_descriptors; });
  const long self = getpid();
  ForEachEntry("/proc", [&](const char *name) {
    if (IsProcessId(name) && ParentOf(name) == self) {
      ++census.child_processes;
    }
  });
  return census;
}
