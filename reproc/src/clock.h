/* Monotonic time points in nanoseconds and their conversion to poll(2)
   timeouts, so that a changed wall clock never shortens or stretches a wait. */
#ifndef REPROC_SRC_CLOCK_H
#define REPROC_SRC_CLOCK_H

#include <stdbool.h>
#include <stdint.h>

#define NO_DEADLINE INT64_MAX

int64_t monotonic_now_ns(void);

/* The time point `milliseconds` from now. */
int64_t deadline_after_ms(int milliseconds);

/* Milliseconds left until the time point, rounded up so that a poll never
   wakes just before it; 0 once it has passed, -1 for NO_DEADLINE. */
int poll_timeout_until(int64_t deadline_ns);

bool deadline_passed(int64_t deadline_ns);

#endif
