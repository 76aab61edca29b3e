/* Writing to a pipe whose reader is gone must give EPIPE, not end the whole
   program with SIGPIPE. */
#ifndef REPROC_SRC_SIGPIPE_H
#define REPROC_SRC_SIGPIPE_H

#include <stddef.h>
#include <sys/types.h>

/* write(2) with SIGPIPE held back for the calling thread; errno as write
   leaves it. */
ssize_t write_without_sigpipe(int fd, const void *buffer, size_t size);

#endif
