#include "handle.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/pidfd.h>

/* Signals go through the pidfd, so they can never reach another process
   that reused the pid. */
static int send_signal(reproc_t *process, int signal_number) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED) {
    return REPROC_EINVAL;
  }
  if (process->state == HANDLE_REAPED) {
    return 0;
  }
  if (pidfd_send_signal(process->pidfd, signal_number, NULL, 0) < 0 &&
      errno != ESRCH) {
    return -errno;
  }
  return 0;
}

int reproc_terminate(reproc_t *process) { return send_signal(process, SIGTERM); }

int reproc_kill(reproc_t *process) { return send_signal(process, SIGKILL); }
