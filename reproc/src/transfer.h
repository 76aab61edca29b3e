/* What one read(2) or write(2) on a pipe end comes to. */
#ifndef REPROC_SRC_TRANSFER_H
#define REPROC_SRC_TRANSFER_H

#include <limits.h>
#include <stdbool.h>
#include <sys/types.h>

/* Returned when a signal interrupted the call, which is then simply made
   again; no library result has this value. */
#define TRANSFER_INTERRUPTED INT_MIN

/* The count, REPROC_EPIPE when the other side is gone (*fd is then closed),
   REPROC_EWOULDBLOCK, TRANSFER_INTERRUPTED or a negative errno value. Call
   it straight after the transfer, while errno is still the transfer's. */
int transfer_outcome(ssize_t count, bool other_side_gone, int *fd);

#endif
