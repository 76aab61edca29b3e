/*
 * Ends the child by trying up to three actions in turn, moving on only when one reports a timeout.
 * Terminate and kill send their signal first and then wait, each with its own timeout.
 */
#include "handle.h"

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
    /* Other errors end the sequence just as an exit status does: if the first action times out and
       the second returns 0, the third is not run. */
    if (r != REPROC_ETIMEDOUT) {
      return r;
    }
  }
  return r;
}
