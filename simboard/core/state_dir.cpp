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

std::string executable_directory() {
  std::vector<char> buffer(4096);
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) == buffer.size())
    throw_system_error("cannot locate the running executable");
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

std::string locate_state_dir() {
  const char* chosen = std::getenv(kHostDirVariable);
  if (chosen && *chosen) return chosen;
  return executable_directory() + "/simhost";
}

}  // namespace

StateDir StateDir::open() {
  StateDir dir(locate_state_dir());
  if (::mkdir(dir.path_.c_str(), 0755) != 0 && errno != EEXIST)
    throw_system_error("cannot create host directory " + dir.path_);
  create_file_if_absent(dir.file(kHostFileName), kDefaultHostDescription);
  return dir;
}

HostDescription StateDir::read_host() const {
  std::string path = file(kHostFileName);
  return parse_host_description(read_file(path), path);
}

}  // namespace simboard
