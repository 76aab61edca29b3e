/*
 * Puts process-wide state in place that a started child could inherit or be affected by, and
 * starts children that reveal the effect. Each SetUp changes that state and the matching TearDown
 * undoes it, so a probe must run between the two. The probes return what the child printed, or the
 * result of one write to it.
 */
#include "parent_state.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

#include "child_program.h"

namespace reproc_test {

void StrayDescriptors::SetUp() {
  const int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  inheritable_ = dup2(null_fd, 200);
  // Takes the lowest free number from 300 up, so 301 is possible when 300 is in use; dup2 above
  // gives exactly 200.
  close_on_exec_ = fcntl(null_fd, F_DUPFD_CLOEXEC, 300);
  close(null_fd);
  ASSERT_EQ(inheritable_, 200);
  ASSERT_GE(close_on_exec_, 300);
}

void StrayDescriptors::TearDown() {
  close(inheritable_);
  close(close_on_exec_);
}

std::set<int> ChildDescriptors() {
  std::istringstream listed(RunCaptured(Child({"fds"}), PipedOptions()).output);
  std::set<int> descriptors;
  int fd = -1;
  while (listed >> fd) {
    descriptors.insert(fd);
  }
  return descriptors;
}

void InheritedVariable::SetUp() { setenv("REPROC_TEST_INHERITED", "inherited", 1); }

void InheritedVariable::TearDown() { unsetenv("REPROC_TEST_INHERITED"); }

std::string ChildEnvironment(REPROC_ENV behavior, const char *extra) {
  const char *const entries[] = {extra, nullptr};
  reproc_options options = PipedOptions();
  options.env.behavior = behavior;
  options.env.extra = entries;
  const CommandLine command = Child({"env", "REPROC_TEST_INHERITED", "env", "REPROC_TEST_EXTRA"});
  return RunCaptured(command, options).output;
}

void IgnoredSigpipe::SetUp() { previous_ = signal(SIGPIPE, SIG_IGN); }

void IgnoredSigpipe::TearDown() { signal(SIGPIPE, previous_); }

int WriteToAChildThatClosedItsInput() {
  Handle process = Started(Child({"close-in", "out", "ready", "sleep", "5000"}), PipedOptions());
  // Once "ready" arrives the child has passed its close-in step, so the write cannot slip in
  // before the input is closed.
  EXPECT_EQ(ReadUntil(process.get(), REPROC_STREAM_OUT, "ready"), "ready");
  const uint8_t byte = 'x';
  const int r = reproc_write(process.get(), &byte, 1);
  reproc_kill(process.get());
  return r;
}

}  // namespace reproc_test
