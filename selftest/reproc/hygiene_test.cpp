// What a child inherits from us: none of our descriptors, default signal
// dispositions and an empty signal mask; and what our own descriptors leak
// to children started some other way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "child_program.h"
#include "parent_state.h"

namespace reproc_test {
namespace {

// A careless start would hand our descriptors down. reproc 14.2.5 gives
// every child one more of its own (the write end of its exit pipe), so only
// ours are looked for here.
TEST_F(StrayDescriptors, NeverReachTheChild) {
  const std::set<int> descriptors = ChildDescriptors();
  for (const int standard : {0, 1, 2}) {
    EXPECT_EQ(descriptors.count(standard), 1u) << "descriptor " << standard;
  }
  EXPECT_EQ(descriptors.count(inheritable()), 0u);
  EXPECT_EQ(descriptors.count(close_on_exec()), 0u);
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
  EXPECT_EQ(RunCaptured(Child({"signals"}), PipedOptions()).output, "blocked: handled:\n");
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
