#include "stream_reaper.h"

#include "termination_grace.h"

StreamReaper::~StreamReaper() {
  reproc_stop_actions stop{};
  stop.first = {REPROC_STOP_TERMINATE, kTerminateGraceMs};
  stop.second = {REPROC_STOP_KILL, REPROC_INFINITE};
  // Already reaped or never started: nothing to stop, and nothing to report.
  reproc_stop(process_, stop);
  reproc_destroy(process_);
}
