// The pipes the process library opened for one child, found by comparing the
// program's descriptors before and after the start, and the processes that
// hold their other ends. The program reads the child's output without
// blocking (WatchedChildOptions); a pipe it reads blocking is the library's
// own: the real reproc tells a child's end by an exit pipe that the child's
// descendants inherit, so that a wait lasts as long as any of them holds it.
#pragma once

#include <reproc/reproc.h>
#include <sys/types.h>

#include <vector>

#include "process/leftover_sweep.h"

struct ChildPipes {
  std::vector<ino_t> output;   // standard output and standard error
  std::vector<ino_t> library;  // the library's end-of-child pipe, if it has one
};

// The program's own pipe descriptors, to compare after a start.
class PipeSnapshot {
 public:
  PipeSnapshot();

  // The pipes opened since the snapshot was taken.
  ChildPipes OpenedSince() const;

 private:
  std::vector<ino_t> before_;
};

// The living descendants of the program, daemons included, that hold one of
// the pipes, outside the `spared` pids.
std::vector<pid_t> HoldersOf(const std::vector<ino_t> &pipes, const std::vector<pid_t> &spared);

// Reaps the ended child without waiting (ReapEnded); when the library's
// exit pipe is still held, names in `holders` the processes that hold it.
int ReapNamingExitPipeHolders(reproc_t *process, pid_t pid, const ChildPipes &pipes,
                              std::vector<StoppedProcess> &holders);
