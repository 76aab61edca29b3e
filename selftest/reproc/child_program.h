// What the process library's tests share: the child program's command lines,
// option presets, a handle that cleans up after itself and small probes.
#pragma once

#include <gtest/gtest.h>
#include <reproc/drain.h>
#include <reproc/reproc.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "process_listing.h"

namespace reproc_test {

// A NULL-terminated argument vector that owns its words.
class CommandLine {
 public:
  explicit CommandLine(std::vector<std::string> words);
  CommandLine(const CommandLine &other) : CommandLine(other.words_) {}
  CommandLine &operator=(const CommandLine &) = delete;
  const char *const *argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<const char *> pointers_;
};

// The child program followed by its steps (see child.c).
CommandLine Child(std::vector<std::string> steps);

// Standard output and standard error piped, with the given deadline.
reproc_options PipedOptions(int deadline_ms = 10000);

struct HandleDeleter {
  void operator()(reproc_t *process) const { reproc_destroy(process); }
};
using Handle = std::unique_ptr<reproc_t, HandleDeleter>;

Handle NewHandle();

// A handle whose child was started; fails the test if the start failed.
Handle Started(const CommandLine &command, reproc_options options);

// Blocking reads of one stream until `marker` has arrived (or the stream
// ends); everything read so far.
std::string ReadUntil(reproc_t *process, REPROC_STREAM stream, const std::string &marker);

// Everything left on the stream, read until its end (or a read error).
std::string ReadToEnd(reproc_t *process, REPROC_STREAM stream);

struct RunResult {
  int status;
  std::string output;  // standard output and standard error, as read
};

// reproc_run_ex with one string sink for both streams.
RunResult RunCaptured(const CommandLine &command, reproc_options options);

// True when pid is not (or no longer) a child of ours waiting to be reaped.
bool IsReaped(pid_t pid);

}  // namespace reproc_test
