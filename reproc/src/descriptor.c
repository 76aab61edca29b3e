/*
 * Closes descriptors and renumbers them clear of 0 to 2.
 */
#include "descriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

void close_descriptor(int *fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

int move_above_standard_streams(int *fd) {
  if (*fd > STDERR_FILENO) {
    return 0;
  }
  const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) {
    /* Saved first, because close may overwrite errno. */
    const int error = errno;
    close_descriptor(fd);
    return -error;
  }
  close(*fd);
  *fd = moved;
  return 0;
}
