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

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) == buffer.size()) {
    ThrowSystemError("cannot locate the running executable");
  }
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

std::string LocateStateDir() {
  const char *chosen = std::getenv(kHostDirVariable);
  if (chosen && *chosen) {
    return chosen;
  }
  return ExecutableDirectory() + "/simhost";
}

}  // namespace

StateDir StateDir::Open() {
  StateDir dir(LocateStateDir());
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
