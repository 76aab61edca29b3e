#include "clock.h"
#include "handle.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <time.h>

/* Waiting for a child's end where there is no pidfd (kernels before 5.3, and
   tools such as valgrind 3.19 that do not know the call): the wait sleeps in
   sigtimedwait on SIGCHLD, which this thread blocks meanwhile. */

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

/* The raw wait status of pid once it has ended (the child is reaped),
   REPROC_ETIMEDOUT when the deadline passes first, or a negative errno. */
static int wait_for_exit_signal(pid_t pid, int64_t deadline_ns, int *wait_status) {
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

static int status_of(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    return 128 + WTERMSIG(wait_status);
  }
  return WEXITSTATUS(wait_status);
}

static int record_end(reproc_t *process, int wait_status) {
  process->status = status_of(wait_status);
  process->state = HANDLE_REAPED;
  close_descriptor(&process->pidfd);
  return process->status;
}

/* The reap that follows the pidfd's report never blocks for long. */
static int wait_for_pidfd(const reproc_t *process, int64_t deadline_ns, int *wait_status) {
  const int r = wait_ready(process->pidfd, POLLIN, deadline_ns);
  if (r < 0) {
    return r;
  }
  while (waitpid(process->pid, wait_status, 0) < 0) {
    if (errno != EINTR) {
      return -errno;
    }
  }
  return 0;
}

int reproc_wait(reproc_t *process, int timeout) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED || !timeout_is_valid(timeout)) {
    return REPROC_EINVAL;
  }
  if (process->state == HANDLE_REAPED) {
    return process->status;
  }
  const int64_t deadline_ns = timeout_deadline(process, timeout);
  int wait_status = 0;
  const int r = process->pidfd < 0 ? wait_for_exit_signal(process->pid, deadline_ns, &wait_status)
                                   : wait_for_pidfd(process, deadline_ns, &wait_status);
  return r < 0 ? r : record_end(process, wait_status);
}

/* Signals go through the pidfd where there is one. The bare pid is safe
   too while the child is unreaped: its number cannot be reused before. */
static int signal_child(const reproc_t *process, int signal_number) {
  if (process->pidfd < 0) {
    return kill(process->pid, signal_number);
  }
  return pidfd_send_signal(process->pidfd, signal_number, NULL, 0);
}

static int send_signal(reproc_t *process, int signal_number) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED) {
    return REPROC_EINVAL;
  }
  if (process->state == HANDLE_REAPED) {
    return 0;
  }
  if (signal_child(process, signal_number) < 0 && errno != ESRCH) {
    return -errno;
  }
  return 0;
}

int reproc_terminate(reproc_t *process) { return send_signal(process, SIGTERM); }

int reproc_kill(reproc_t *process) { return send_signal(process, SIGKILL); }

static int signal_then_wait(reproc_t *process, int (*send)(reproc_t *), int timeout) {
  const int r = send(process);
  return r < 0 ? r : reproc_wait(process, timeout);
}

static int run_action(reproc_t *process, reproc_stop_action action) {
  switch (action.action) {
    case REPROC_STOP_WAIT:
      return reproc_wait(process, action.timeout);
    case REPROC_STOP_TERMINATE:
      return signal_then_wait(process, reproc_terminate, action.timeout);
    case REPROC_STOP_KILL:
      return signal_then_wait(process, reproc_kill, action.timeout);
    case REPROC_STOP_NOOP:
      break;
  }
  return REPROC_ETIMEDOUT; /* a NOOP does not end the child */
}

int reproc_stop(reproc_t *process, reproc_stop_actions stop) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED) {
    return REPROC_EINVAL;
  }
  if (process->state == HANDLE_REAPED) {
    return process->status;
  }
  const reproc_stop_action actions[] = {stop.first, stop.second, stop.third};
  int r = REPROC_ETIMEDOUT;
  for (size_t i = 0; i < sizeof actions / sizeof actions[0]; ++i) {
    r = run_action(process, actions[i]);
    if (r != REPROC_ETIMEDOUT) {
      return r;
    }
  }
  return r;
}
