// Reading children's output while they run, so that none of them ever
// blocks on a full pipe and nothing it printed is lost.
#pragma once

#include <reproc/reproc.h>
#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "process/started_children.h"

class OutputSink {
 public:
  virtual void Append(const char *bytes, std::size_t size) = 0;

 protected:
  ~OutputSink() = default;
};

// How a watched child is started: standard output and standard error to
// non-blocking pipes, so that reading never waits on a pipe that a process
// the child started may hold open. No deadline for the library to keep: the
// program keeps its own, as the library's poll would report a passed one at
// once on every call while the child is being stopped. The stop actions
// only look: the program stops and reaps its children itself. The child's
// environment carries its mark, which must outlive the start.
reproc_options WatchedChildOptions(const ChildMark &mark);

// A child started with WatchedChildOptions.
struct WatchedChild {
  reproc_t *process;
  OutputSink *out;
  OutputSink *err;
  bool out_open = true;
  bool err_open = true;
  bool wake_on_exit = false;  // also return as soon as the child ends

  bool OutputOpen() const { return out_open || err_open; }
};

// Waits at most timeout_ms until one of the children has output (or ends,
// where asked), then reads what is there. A stream at its end is marked
// closed and no longer waited for.
void PumpOutputs(const std::vector<WatchedChild *> &children, int timeout_ms);

// Reads what is there without waiting.
void DrainAvailable(WatchedChild &child);
