/*
 * Checks timeouts and turns them into absolute deadlines; timeout_is_valid comes first, since
 * timeout_deadline passes any other negative straight on.
 */
#include "timeout.h"

#include "clock.h"

bool timeout_is_valid(int timeout) {
  return timeout >= 0 || timeout == REPROC_INFINITE || timeout == REPROC_DEADLINE;
}

int64_t timeout_deadline(const reproc_t *process, int timeout) {
  if (timeout == REPROC_INFINITE) {
    return NO_DEADLINE;
  }
  if (timeout == REPROC_DEADLINE) {
    return process->deadline_ns;
  }
  return deadline_after_ms(timeout);
}
