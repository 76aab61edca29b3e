/* Waiting for a child's end where there is no pidfd (kernels before 5.3, and
   tools such as valgrind 3.19 that do not know the call): the wait sleeps in
   sigtimedwait on SIGCHLD, which this thread blocks meanwhile. */
#ifndef REPROC_SRC_EXIT_SIGNAL_WAIT_H
#define REPROC_SRC_EXIT_SIGNAL_WAIT_H

#include <stdint.h>
#include <sys/types.h>

/* The raw wait status of pid once it has ended (the child is reaped),
   REPROC_ETIMEDOUT when the deadline passes first, or a negative errno. */
int wait_for_exit_signal(pid_t pid, int64_t deadline_ns, int *wait_status);

#endif
