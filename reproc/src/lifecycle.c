/*
 * Carries a handle through its life: adopt_child makes it running with a spawned child's pid and
 * pipe ends, and release_child empties it again. In between, the state field decides whether
 * destruction still has a child to stop and reap.
 */
#include "lifecycle.h"

#include "clock.h"
#include "spawn.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

void close_descriptor(int *fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

reproc_t *reproc_new(void) {
  reproc_t *process = calloc(1, sizeof *process);
  if (process == NULL) {
    return NULL;
  }
  process->state = HANDLE_NOT_STARTED;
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
    /* The result is ignored; the state checked next tells whether the child is still unreaped. */
    reproc_stop(process, process->stop);
  }
  /* Stop actions that gave up still leave no child behind. */
  if (process->state == HANDLE_RUNNING) {
    kill_and_reap(process);
  }
  release_child(process);
  free(process);
  return NULL;
}

static void kill_and_reap_pid(pid_t pid) {
  kill(pid, SIGKILL);
  /* A signal can interrupt waitpid, and giving up then would leave a zombie. */
  while (waitpid(pid, NULL, 0) < 0 && errno == EINTR) {
  }
}

int adopt_child(reproc_t *process, pid_t pid, child_streams *streams, const launch_plan *plan,
                int64_t deadline_ns, bool nonblocking) {
  /* The pid cannot be reused before we reap it, so the pidfd names our
     child. Without the call (ENOSYS) the pid itself serves. */
  const int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0 && errno != ENOSYS) {
    /* Kept before the cleanup calls, which can change errno. */
    const int error = errno;
    kill_and_reap_pid(pid);
    close_parent_side(streams);
    return -error;
  }
  /* The handle is written only from here on, past the last failure. */
  process->state = HANDLE_RUNNING;
  process->pid = pid;
  process->pidfd = pidfd;
  for (int i = 0; i < 3; ++i) {
    /* The handle now owns these ends, so the caller must not close them through streams as well. */
    process->pipe[i] = streams->parent[i];
  }
  process->deadline_ns = deadline_ns;
  process->stop = plan->stop;
  process->nonblocking = nonblocking;
  return 0;
}

void kill_and_reap(reproc_t *process) {
  reproc_kill(process);
  /* No time limit is needed to bound this wait, since SIGKILL cannot be caught or ignored. */
  reproc_wait(process, REPROC_INFINITE);
}

void release_child(reproc_t *process) {
  for (int i = 0; i < 3; ++i) {
    close_descriptor(&process->pipe[i]);
  }
  close_descriptor(&process->pidfd);
  /* The exit status is not cleared, but it counts only in the reaped state. */
  process->state = HANDLE_NOT_STARTED;
  process->pid = 0;
  process->deadline_ns = NO_DEADLINE;
}
