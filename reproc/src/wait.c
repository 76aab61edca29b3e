#include "descriptor.h"
#include "exit_signal_wait.h"
#include "poll_until.h"
#include "timeout.h"

#include <errno.h>
#include <sys/wait.h>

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
