// Owns the background stream's process handle. Whatever ends the procedure
// that made it, a program still running is stopped (terminate, grace period,
// kill, reap) and the handle is freed, so no player outlives its test.
#pragma once

#include <reproc/reproc.h>

class StreamReaper {
 public:
  explicit StreamReaper(reproc_t *process) : process_(process) {}
  ~StreamReaper();

  StreamReaper(const StreamReaper &) = delete;
  StreamReaper &operator=(const StreamReaper &) = delete;

 private:
  reproc_t *process_;
};
