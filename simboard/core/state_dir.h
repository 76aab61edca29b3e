// The simulated host's state directory: the host description, the boards'
// setups, the wires and the journal. SIMBOARD_HOST_DIR names it; otherwise it
// is "simhost" in the current directory, where the program and the tools it
// runs all work, and which any user can write (unlike the directory of an
// installed program). It is made on first use with the default host, safely
// when several processes start at once.
#pragma once

#include <string>

#include "core/host_description.h"

namespace simboard {

constexpr const char kHostDirVariable[] = "SIMBOARD_HOST_DIR";
constexpr const char kHostFileName[] = "host.conf";

class StateDir {
 public:
  static StateDir Open();

  std::string File(const std::string &name) const { return path_ + "/" + name; }
  HostDescription ReadHost() const;

 private:
  explicit StateDir(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace simboard
