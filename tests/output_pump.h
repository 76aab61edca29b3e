// Reading children's output while they run, so that none of them ever
// blocks on a full pipe and nothing it printed is lost.
#pragma once

#include <reproc/reproc.h>

#include <cstddef>
#include <vector>

class OutputSink {
 public:
  virtual void Append(const char *bytes, std::size_t size) = 0;

 protected:
  ~OutputSink() = default;
};

// A child started with non-blocking pipes for standard output and error.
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
