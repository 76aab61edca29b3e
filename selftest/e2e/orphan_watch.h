// While it lives, the test process is a child subreaper: whatever a run of
// the program leaves running when it ends becomes a child of the test, so a
// scenario finds it even when it runs nothing from the scratch directory (a
// `sleep` a tool started, a daemon). Every child still there when the object
// goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct Adopted {
  pid_t pid;
  std::string command_line;
};

class OrphanWatch {
 public:
  OrphanWatch();
  ~OrphanWatch();
  OrphanWatch(const OrphanWatch &) = delete;
  OrphanWatch &operator=(const OrphanWatch &) = delete;

  // The test's living children, ended ones reaped on the way. Called when
  // the test has no program of its own running, they are what runs left.
  std::vector<Adopted> Living() const;
};

}  // namespace e2e
