#include "handle.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/pidfd.h>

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
