#include "descriptor.h"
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

/* Called once the pidfd reports the end, so this never blocks for long. */
static int reap(reproc_t *process) {
  int wait_status = 0;
  while (waitpid(process->pid, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      return -errno;
    }
  }
  process->status = status_of(wait_status);
  process->state = HANDLE_REAPED;
  close_descriptor(&process->pidfd);
  return process->status;
}

int reproc_wait(reproc_t *process, int timeout) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED ||
      !timeout_is_valid(timeout)) {
    return REPROC_EINVAL;
  }
  if (process->state == HANDLE_REAPED) {
    return process->status;
  }
  const int r =
      wait_ready(process->pidfd, POLLIN, timeout_deadline(process, timeout));
  return r < 0 ? r : reap(process);
}
