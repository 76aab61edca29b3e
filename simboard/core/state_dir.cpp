/*
 * Locates the state directory, creates it with a default host file where they are absent, and
 * parses that file on request. Open does the creating, so ReadHost normally finds a file to read.
 */
#include "core/state_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/error.h"
#include "core/files.h"

namespace simboard {

namespace {

// Absolute, so that a failure names the whole path.
std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    ThrowSystemError("cannot find the current directory");
  }
  return buffer.data();
}

std::string LocateStateDir() {
  const char *chosen = std::getenv(kHostDirVariable);
  // A variable set to the empty string counts as unset.
  if (chosen && *chosen) {
    return chosen;
  }
  return CurrentDirectory() + "/simhost";
}

}  // namespace

StateDir StateDir::Open() {
  StateDir dir(LocateStateDir());
  // An existing directory is the usual case. mkdir makes only the last path component, so a
  // missing parent is an error.
  if (::mkdir(dir.path_.c_str(), 0755) != 0 && errno != EEXIST) {
    ThrowSystemError("cannot create host directory " + dir.path_);
  }
  CreateFileIfAbsent(dir.File(kHostFileName), kDefaultHostDescription);
  return dir;
}

HostDescription StateDir::ReadHost() const {
  std::string path = File(kHostFileName);
  return ParseHostDescription(ReadFile(path), path);
}

}  // namespace simboard
