/*
 * Builds command lines for the child program, starts it and collects its output for the tests. A
 * command goes from Child through CommandLine to either Started, which leaves a running process to
 * be read and waited for, or RunCaptured, which runs it to its end and returns status and text
 * together. Both blocking readers share one loop that differs only in when it stops.
 */
#include "child_program.h"

#include <gtest/gtest.h>
#include <reproc/run.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace reproc_test {

CommandLine::CommandLine(std::vector<std::string> words) : words_(std::move(words)) {
  for (const std::string &word : words_) {
    // These pointers lead into words_, so words_ must not change afterwards. Copying a CommandLine
    // builds them anew, since a copied pointer would still lead into the other object.
    pointers_.push_back(word.c_str());
  }
  pointers_.push_back(nullptr);
}

CommandLine Child(std::vector<std::string> steps) {
  steps.insert(steps.begin(), CHILD_PROGRAM);
  return CommandLine(std::move(steps));
}

reproc_options PipedOptions(int deadline_ms) {
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  options.deadline = deadline_ms;
  return options;
}

Handle NewHandle() {
  Handle process(reproc_new());
  EXPECT_NE(process, nullptr);
  return process;
}

Handle Started(const CommandLine &command, reproc_options options) {
  Handle process = NewHandle();
  const int r = reproc_start(process.get(), command.argv(), options);
  EXPECT_GE(r, 0) << reproc_strerror(r);
  return process;
}

namespace {

// Reads until `marker` has arrived, or to the end when there is none.
std::string Collect(reproc_t *process, REPROC_STREAM stream, const std::string *marker) {
  std::string text;
  uint8_t buffer[4096];
  while (marker == nullptr || text.find(*marker) == std::string::npos) {
    const int r = reproc_read(process, stream, buffer, sizeof buffer);
    // The end of the stream arrives as a negative result just like an error, so both end the loop
    // and the text read so far is returned.
    if (r < 0) {
      break;
    }
    text.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(r));
  }
  return text;
}

}  // namespace

std::string ReadUntil(reproc_t *process, REPROC_STREAM stream, const std::string &marker) {
  return Collect(process, stream, &marker);
}

std::string ReadToEnd(reproc_t *process, REPROC_STREAM stream) {
  return Collect(process, stream, nullptr);
}

RunResult RunCaptured(const CommandLine &command, reproc_options options) {
  char *output = nullptr;
  const reproc_sink sink = reproc_sink_string(&output);
  RunResult result{reproc_run_ex(command.argv(), options, sink, sink), ""};
  if (output != nullptr) {
    result.output = output;
  }
  reproc_free(output);
  return result;
}

// With WNOHANG a running child gives 0 and an ended one its pid, so only ECHILD means reaped.
// Asking about a zombie reaps it, so a second call would answer true.
bool IsReaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

}  // namespace reproc_test
