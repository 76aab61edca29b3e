/*
 * Wraps write(2) so that a SIGPIPE it raises is blocked, then collected, before the calling thread
 * gets its old signal mask back.
 */
#include "sigpipe.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdbool.h>
#include <time.h>
#include <unistd.h>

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

ssize_t write_without_sigpipe(int fd, const void *buffer, size_t size) {
  sigset_t sigpipe_only;
  sigset_t previous;
  sigemptyset(&sigpipe_only);
  sigaddset(&sigpipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &sigpipe_only, &previous);
  /* Sampled before the write, because a SIGPIPE that was pending already is not ours to take.
     Standard signals do not queue, so afterwards the two could not be told apart. */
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
