/*
 * Folds a transfer's count and errno into one int; the narrowing cast relies on callers asking for
 * at most INT_MAX bytes.
 */
#include "transfer.h"

#include "descriptor.h"

#include <reproc/reproc.h>

#include <errno.h>

int transfer_outcome(ssize_t count, bool other_side_gone, int *fd) {
  if (other_side_gone) {
    close_descriptor(fd);
    return REPROC_EPIPE;
  }
  if (count >= 0) {
    return (int)count;
  }
  if (errno == EINTR) {
    return TRANSFER_INTERRUPTED;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK ? REPROC_EWOULDBLOCK : -errno;
}
