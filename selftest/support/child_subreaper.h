// While it lives, the test process is a child subreaper: what a program it
// started leaves running when it ends becomes a child of the test, where the
// test can find it, even when it runs nothing from a scratch directory (a
// `sleep` a tool started, a daemon). Every child still there when the object
// goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <vector>

class ChildSubreaper {
 public:
  ChildSubreaper();
  ~ChildSubreaper();
  ChildSubreaper(const ChildSubreaper &) = delete;
  ChildSubreaper &operator=(const ChildSubreaper &) = delete;

  // The test's living children; ended ones are reaped on the way.
  std::vector<pid_t> LivingChildren() const;
};

// Kills a child of this process and reaps it.
void KillAndReap(pid_t child);
