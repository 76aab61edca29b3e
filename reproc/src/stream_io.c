#include "stream_io.h"

#include "clock.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdbool.h>
#include <time.h>
#include <unistd.h>

/* What one read(2) or write(2) on a pipe end comes to. */

/* Returned when a signal interrupted the call, which is then simply made
   again; no library result has this value. */
#define TRANSFER_INTERRUPTED INT_MIN

/* The count, REPROC_EPIPE when the other side is gone (*fd is then closed),
   REPROC_EWOULDBLOCK, TRANSFER_INTERRUPTED or a negative errno value. Call
   it straight after the transfer, while errno is still the transfer's. */
static int transfer_outcome(ssize_t count, bool other_side_gone, int *fd) {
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

/* Writing to a pipe whose reader is gone must give EPIPE, not end the whole
   program with SIGPIPE. */

static bool sigpipe_pending(void) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

/* Takes away the SIGPIPE our own write raised, so that unblocking it
   delivers nothing. */
static void consume_sigpipe(const sigset_t *sigpipe_only) {
  const struct timespec no_wait = {0, 0};
  while (sigtimedwait(sigpipe_only, NULL, &no_wait) < 0 && errno == EINTR) {
  }
}

/* write(2) with SIGPIPE held back for the calling thread; errno as write
   leaves it. */
static ssize_t write_without_sigpipe(int fd, const void *buffer, size_t size) {
  sigset_t sigpipe_only;
  sigset_t previous;
  sigemptyset(&sigpipe_only);
  sigaddset(&sigpipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &sigpipe_only, &previous);
  const bool already_pending = sigpipe_pending();
  const ssize_t written = write(fd, buffer, size);
  const int error = errno;
  if (written < 0 && error == EPIPE && !already_pending) {
    consume_sigpipe(&sigpipe_only);
  }
  pthread_sigmask(SIG_SETMASK, &previous, NULL);
  errno = error;
  return written;
}

/* On a blocking handle, waits until fd is ready for `events` or the start
   deadline passes (REPROC_ETIMEDOUT); a nonblocking handle never waits. 0 or
   a negative error. */
static int wait_unless_nonblocking(const reproc_t *process, int fd, short events) {
  if (fd < 0 || process->nonblocking) {
    return 0;
  }
  return wait_ready(fd, events, process->deadline_ns);
}

int read_chunk(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer, size_t size) {
  int *fd = &process->pipe[stream];
  if (*fd < 0) {
    return REPROC_EPIPE;
  }
  int r;
  do {
    const ssize_t got = read(*fd, buffer, size > INT_MAX ? INT_MAX : size);
    r = transfer_outcome(got, got == 0, fd);
  } while (r == TRANSFER_INTERRUPTED);
  return r;
}

int reproc_read(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer, size_t size) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED ||
      (stream != REPROC_STREAM_OUT && stream != REPROC_STREAM_ERR) || buffer == NULL || size == 0) {
    return REPROC_EINVAL;
  }
  const int r = wait_unless_nonblocking(process, process->pipe[stream], POLLIN);
  if (r < 0) {
    return r;
  }
  return read_chunk(process, stream, buffer, size);
}

/* One write(2) to the child's standard input: a positive count,
   REPROC_EPIPE when the child no longer reads it (our end is then closed),
   REPROC_EWOULDBLOCK, or a negative errno value. */
static int write_chunk(reproc_t *process, const uint8_t *buffer, size_t size) {
  int *fd = &process->pipe[REPROC_STREAM_IN];
  if (*fd < 0) {
    return REPROC_EPIPE;
  }
  int r;
  do {
    const ssize_t written = write_without_sigpipe(*fd, buffer, size > INT_MAX ? INT_MAX : size);
    r = transfer_outcome(written, written < 0 && errno == EPIPE, fd);
  } while (r == TRANSFER_INTERRUPTED);
  return r;
}

int write_input(reproc_t *process, const uint8_t *data, size_t size) {
  for (size_t done = 0; done < size;) {
    int r = wait_ready(process->pipe[REPROC_STREAM_IN], POLLOUT, process->deadline_ns);
    if (r == 0) {
      r = write_chunk(process, data + done, size - done);
    }
    if (r == REPROC_EPIPE) {
      return 0; /* the child does not want the rest */
    }
    if (r < 0 && r != REPROC_EWOULDBLOCK) {
      return r;
    }
    done += r > 0 ? (size_t)r : 0;
  }
  return 0;
}

int reproc_write(reproc_t *process, const uint8_t *buffer, size_t size) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED || buffer == NULL || size == 0) {
    return REPROC_EINVAL;
  }
  const int r = wait_unless_nonblocking(process, process->pipe[REPROC_STREAM_IN], POLLOUT);
  if (r < 0) {
    return r;
  }
  return write_chunk(process, buffer, size);
}

int reproc_close(reproc_t *process, REPROC_STREAM stream) {
  if (process == NULL || stream < REPROC_STREAM_IN || stream > REPROC_STREAM_ERR) {
    return REPROC_EINVAL;
  }
  close_descriptor(&process->pipe[stream]);
  return 0;
}
