/*
 * Creates a handle with no child and destroys it again, ending a child that is still running
 * before the descriptors and memory go.
 */
#include "handle.h"

#include "clock.h"
#include "lifecycle.h"

#include <stdlib.h>

reproc_t *reproc_new(void) {
  reproc_t *process = calloc(1, sizeof *process);
  if (process == NULL) {
    return NULL;
  }
  process->state = HANDLE_NOT_STARTED;
  /* The zero from calloc would be a valid descriptor number, so empty slots need an explicit -1. */
  process->pidfd = -1;
  for (int i = 0; i < 3; ++i) {
    process->pipe[i] = -1;
  }
  process->deadline_ns = NO_DEADLINE;
  return process;
}

int reproc_pid(reproc_t *process) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED) {
    return REPROC_EINVAL;
  }
  return process->pid;
}

reproc_t *reproc_destroy(reproc_t *process) {
  if (process == NULL) {
    return NULL;
  }
  if (process->state == HANDLE_RUNNING) {
    reproc_stop(process, process->stop);
  }
  /* Stop actions that gave up still leave no child behind. */
  if (process->state == HANDLE_RUNNING) {
    kill_and_reap(process);
  }
  /* Must follow the reaping, since it clears the pid. */
  release_child(process);
  free(process);
  return NULL;
}
