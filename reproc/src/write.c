#include "descriptor.h"
#include "poll_until.h"
#include "sigpipe.h"
#include "stream_io.h"

#include <errno.h>
#include <limits.h>

int write_chunk(reproc_t *process, const uint8_t *buffer, size_t size) {
  int *fd = &process->pipe[REPROC_STREAM_IN];
  if (*fd < 0) {
    return REPROC_EPIPE;
  }
  for (;;) {
    const ssize_t written =
        write_without_sigpipe(*fd, buffer, size > INT_MAX ? INT_MAX : size);
    if (written >= 0) {
      return (int)written;
    }
    if (errno == EPIPE) {
      close_descriptor(fd);
      return REPROC_EPIPE;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return REPROC_EWOULDBLOCK;
    }
    if (errno != EINTR) {
      return -errno;
    }
  }
}

int write_input(reproc_t *process, const uint8_t *data, size_t size) {
  size_t done = 0;
  while (done < size) {
    int r = wait_ready(process->pipe[REPROC_STREAM_IN], POLLOUT,
                       process->deadline_ns);
    if (r == 0) {
      r = write_chunk(process, data + done, size - done);
    }
    if (r == REPROC_EPIPE) {
      return 0;
    }
    if (r < 0 && r != REPROC_EWOULDBLOCK) {
      return r;
    }
    done += r > 0 ? (size_t)r : 0;
  }
  return 0;
}

int reproc_write(reproc_t *process, const uint8_t *buffer, size_t size) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED ||
      buffer == NULL || size == 0) {
    return REPROC_EINVAL;
  }
  const int fd = process->pipe[REPROC_STREAM_IN];
  if (fd >= 0 && !process->nonblocking) {
    const int r = wait_ready(fd, POLLOUT, process->deadline_ns);
    if (r < 0) {
      return r;
    }
  }
  return write_chunk(process, buffer, size);
}
