// The children the run has started and not yet reaped, each with the number
// its mark carries: what the run's record names, so that a later run can
// tell them if this one dies. A listener (the record's writer) hears of
// every change.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "process/run_mark.h"

struct StartedChild {
  ProcessIdentity process;
  int number = 0;       // in the mark of the child and all it starts
  bool player = false;  // the background stream: its whole family is its
};

// One child's mark, from before its start to its record.
class ChildMark {
 public:
  explicit ChildMark(bool player);
  ChildMark(const ChildMark &) = delete;
  ChildMark &operator=(const ChildMark &) = delete;

  // The start options' env.extra: the mark's entry alone.
  const char *const *Environment() const { return environment_; }
  int number() const { return number_; }

  // Records the started child.
  void Started(pid_t pid) const;

 private:
  int number_;
  bool player_;
  std::string entry_;
  const char *environment_[2];
};

// Forgets a child once it is reaped.
void NoteChildReaped(pid_t pid);

const std::vector<StartedChild> &StartedChildren();

// Called after every change of StartedChildren; one listener at a time.
void ListenToStartedChildren(std::function<void()> listener);
