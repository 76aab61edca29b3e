#include "process/output_pump.h"

#include <poll.h>

#include <cstdint>

namespace {

// Large reads keep the cost per byte near that of a plain copy.
constexpr std::size_t kReadSize = 128 * 1024;
// A child that writes as fast as it is read cannot keep the others waiting.
constexpr std::size_t kMostPerTurn = 4 * 1024 * 1024;

void ReadStream(reproc_t *process, REPROC_STREAM stream, OutputSink *sink, bool &open) {
  static std::uint8_t buffer[kReadSize];
  for (std::size_t taken = 0; open && taken < kMostPerTurn;) {
    const int size = reproc_read(process, stream, buffer, sizeof buffer);
    if (size == REPROC_EWOULDBLOCK) {
      return;
    }
    if (size < 0) {
      open = false;  // end of stream, or a pipe that can no longer be read
      return;
    }
    sink->Append(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(size));
    taken += static_cast<std::size_t>(size);
  }
}

int Interests(const WatchedChild &child) {
  return (child.out_open ? REPROC_EVENT_OUT : 0) | (child.err_open ? REPROC_EVENT_ERR : 0) |
         (child.wake_on_exit ? REPROC_EVENT_EXIT : 0);
}

void SleepMilliseconds(int milliseconds) { poll(nullptr, 0, milliseconds); }

}  // namespace

reproc_options WatchedChildOptions(const ChildMark &mark) {
  reproc_options options{};
  options.env.behavior = REPROC_ENV_EXTEND;
  options.env.extra = mark.Environment();
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  options.nonblocking = true;
  // Every handle is reaped before it is released; should the library not
  // know that (ReapEnded), its release must not wait.
  options.stop.first = {REPROC_STOP_WAIT, 0};
  return options;
}

void DrainAvailable(WatchedChild &child) {
  ReadStream(child.process, REPROC_STREAM_OUT, child.out, child.out_open);
  ReadStream(child.process, REPROC_STREAM_ERR, child.err, child.err_open);
}

void PumpOutputs(const std::vector<WatchedChild *> &children, int timeout_ms) {
  std::vector<reproc_event_source> sources;
  for (WatchedChild *child : children) {
    const int interests = Interests(*child);
    if (interests != 0) {
      sources.push_back({child->process, interests, 0});
    }
  }
  if (sources.empty()) {
    SleepMilliseconds(timeout_ms);  // nothing to read, but the caller's time still runs
    return;
  }
  const int ready = reproc_poll(sources.data(), sources.size(), timeout_ms);
  if (ready == REPROC_EPIPE) {
    SleepMilliseconds(timeout_ms);
    return;
  }
  if (ready < 0) {
    SleepMilliseconds(1);  // interrupted by a signal: the caller looks at why
    return;
  }
  if (ready == 0) {
    return;
  }
  for (WatchedChild *child : children) {
    DrainAvailable(*child);
  }
}
