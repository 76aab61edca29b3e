/* The timeout argument of waits: milliseconds, REPROC_INFINITE or
   REPROC_DEADLINE (the handle's start deadline). */
#ifndef REPROC_SRC_TIMEOUT_H
#define REPROC_SRC_TIMEOUT_H

#include "handle.h"

#include <stdbool.h>
#include <stdint.h>

bool timeout_is_valid(int timeout);

/* The monotonic time point at which a wait with this timeout gives up. */
int64_t timeout_deadline(const reproc_t *process, int timeout);

#endif
