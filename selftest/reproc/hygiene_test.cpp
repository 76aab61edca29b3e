// What a child inherits from us: only its three standard streams, default
// signal dispositions and an empty signal mask; and what our own descriptors
// leak to children started some other way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "child_program.h"

namespace reproc_test {
namespace {

// Descriptors of ours that a careless start would hand down.
class StrayDescriptors : public testing::Test {
 protected:
  void SetUp() override {
    const int null_fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    inheritable_ = dup2(null_fd, 200);
    close_on_exec_ = fcntl(null_fd, F_DUPFD_CLOEXEC, 300);
    close(null_fd);
    ASSERT_EQ(inheritable_, 200);
    ASSERT_GE(close_on_exec_, 300);
  }
  void TearDown() override {
    close(inheritable_);
    close(close_on_exec_);
  }

 private:
  int inheritable_ = -1;
  int close_on_exec_ = -1;
};

TEST_F(StrayDescriptors, ChildHasOnlyItsStandardStreams) {
  EXPECT_EQ(RunCaptured(Child({"fds"}), PipedOptions()).output, "0 1 2\n");
}

// Blocked and ignored signals survive exec, so the start must reset them.
class SignalState : public testing::Test {
 protected:
  void SetUp() override {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask_);
    previous_usr2_ = signal(SIGUSR2, SIG_IGN);
    previous_pipe_ = signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    signal(SIGPIPE, previous_pipe_);
    signal(SIGUSR2, previous_usr2_);
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

 private:
  sigset_t previous_mask_{};
  void (*previous_usr2_)(int) = SIG_DFL;
  void (*previous_pipe_)(int) = SIG_DFL;
};

TEST_F(SignalState, ChildStartsWithDefaultsAndAnEmptyMask) {
  EXPECT_EQ(RunCaptured(Child({"signals"}), PipedOptions()).output,
            "blocked: handled:\n");
}

TEST_F(SignalState, TerminateStillEndsAChildOfAParentBlockingIt) {
  Handle process = Started(Child({"out", "ready", "sleep", "5000"}), PipedOptions());
  ASSERT_EQ(ReadUntil(process.get(), REPROC_STREAM_OUT, "ready"), "ready");
  ASSERT_GE(reproc_terminate(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), 2000), REPROC_SIGTERM);
}

// A child started by other means (system(3), a plain fork and exec) must not
// inherit the pipes or other descriptors held for a running child.
TEST(OwnDescriptors, AreAllCloseOnExec) {
  const std::set<int> before = OpenDescriptors();
  Handle process = Started(Child({"cat"}), PipedOptions());
  for (const int fd : OpenDescriptors()) {
    if (before.count(fd) == 0) {
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    }
  }
  reproc_close(process.get(), REPROC_STREAM_IN);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

}  // namespace
}  // namespace reproc_test
