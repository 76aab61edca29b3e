#include "exit_signal_wait.h"

#include "clock.h"

#include <reproc/reproc.h>

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/wait.h>
#include <time.h>

static struct timespec time_left(int64_t deadline_ns) {
  const int64_t left = deadline_ns - monotonic_now_ns();
  const int64_t clamped = left < 0 ? 0 : left;
  struct timespec span = {.tv_sec = (time_t)(clamped / 1000000000),
                          .tv_nsec = (long)(clamped % 1000000000)};
  return span;
}

/* Sleeps until some SIGCHLD arrives (ours or another child's) or the
   deadline passes; the caller looks at its child again either way. */
static void sleep_until_child_signal(const sigset_t *child_signal, int64_t deadline_ns) {
  if (deadline_ns == NO_DEADLINE) {
    sigwaitinfo(child_signal, NULL);
    return;
  }
  const struct timespec span = time_left(deadline_ns);
  sigtimedwait(child_signal, NULL, &span);
}

int wait_for_exit_signal(pid_t pid, int64_t deadline_ns, int *wait_status) {
  sigset_t child_signal;
  sigset_t previous;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &child_signal, &previous);
  int result;
  for (;;) {
    /* Looking after blocking the signal: an end before it is seen here, one
       after it leaves the signal pending for the sleep. */
    const pid_t ended = waitpid(pid, wait_status, WNOHANG);
    if (ended == pid) {
      result = 0;
      break;
    }
    if (ended < 0 && errno != EINTR) {
      result = -errno;
      break;
    }
    if (deadline_passed(deadline_ns)) {
      result = REPROC_ETIMEDOUT;
      break;
    }
    sleep_until_child_signal(&child_signal, deadline_ns);
  }
  pthread_sigmask(SIG_SETMASK, &previous, NULL);
  return result;
}
