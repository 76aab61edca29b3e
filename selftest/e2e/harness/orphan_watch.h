// Whatever a run of the program leaves running when it ends: the test
// process is a child subreaper meanwhile (ChildSubreaper), so such a process
// becomes its child and is found here with its command line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_subreaper.h"

namespace e2e {

struct Adopted {
  pid_t pid;
  std::string command_line;
};

class OrphanWatch {
 public:
  // The test's living children. Called when the test has no program of its
  // own running, they are what runs left.
  std::vector<Adopted> Living() const;

 private:
  ChildSubreaper subreaper_;
};

}  // namespace e2e
