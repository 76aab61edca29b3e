// Without pidfd_open (old kernels; valgrind 3.19) the library falls back to
// the bare pid and a SIGCHLD wait. A seccomp filter makes the call fail with
// ENOSYS in a forked test process, which then runs the usual lifecycle.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "child_program.h"

namespace reproc_test {
namespace {

void RefusePidfdOpen() {
  sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    _exit(2);
  }
  if (syscall(SYS_pidfd_open, getpid(), 0) != -1 || errno != ENOSYS) {
    _exit(3);
  }
}

// Each step's result in the exit status: 0 when all held, else the step.
int LifecycleWithoutPidfd() {
  RefusePidfdOpen();
  Handle sleeper = NewHandle();
  if (reproc_start(sleeper.get(), Child({"sleep", "5000"}).argv(), PipedOptions()) < 0) {
    return 10;
  }
  if (reproc_wait(sleeper.get(), 50) != REPROC_ETIMEDOUT) {
    return 11;
  }
  if (reproc_terminate(sleeper.get()) < 0 ||
      reproc_wait(sleeper.get(), REPROC_INFINITE) != REPROC_SIGTERM) {
    return 12;
  }
  Handle stubborn = NewHandle();
  if (reproc_start(stubborn.get(), Child({"ignore-term", "out", "ready", "sleep", "5000"}).argv(),
                   PipedOptions()) < 0) {
    return 20;
  }
  ReadUntil(stubborn.get(), REPROC_STREAM_OUT, "ready");
  if (reproc_terminate(stubborn.get()) < 0 ||
      reproc_wait(stubborn.get(), 100) != REPROC_ETIMEDOUT) {
    return 21;
  }
  if (reproc_kill(stubborn.get()) < 0 ||
      reproc_wait(stubborn.get(), REPROC_INFINITE) != REPROC_SIGKILL) {
    return 22;
  }
  const RunResult run = RunCaptured(Child({"out", "hello", "exit", "7"}), PipedOptions());
  if (run.status != 7 || run.output != "hello") {
    return 30;
  }
  return 0;
}

TEST(OwnNoPidfd, StartWaitSignalAndRunStillWork) {
  EXPECT_EXIT(_exit(LifecycleWithoutPidfd()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace reproc_test
