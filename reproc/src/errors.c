/* The library's error codes and special values. Defined here rather than in
   the header so that callers never depend on them being compile-time
   constants. */
#include <reproc/reproc.h>

#include <errno.h>
#include <signal.h>
#include <string.h>

const int REPROC_EINVAL = -EINVAL;
const int REPROC_EPIPE = -EPIPE;
const int REPROC_ETIMEDOUT = -ETIMEDOUT;
const int REPROC_ENOMEM = -ENOMEM;
const int REPROC_EWOULDBLOCK = -EWOULDBLOCK;

const int REPROC_SIGKILL = 128 + SIGKILL;
const int REPROC_SIGTERM = 128 + SIGTERM;

const int REPROC_INFINITE = -1;
const int REPROC_DEADLINE = -2;

const char *reproc_strerror(int error) { return strerror(error < 0 ? -error : error); }
