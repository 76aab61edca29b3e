/* The process handle's private layout, shared by the library's sources. */
#ifndef REPROC_SRC_HANDLE_H
#define REPROC_SRC_HANDLE_H

#include <reproc/reproc.h>

#include <stdbool.h>
#include <stdint.h>
#include <sys/types.h>

typedef enum { HANDLE_NOT_STARTED, HANDLE_RUNNING, HANDLE_REAPED } handle_state;

struct reproc_t {
  handle_state state;
  pid_t pid;
  int pidfd;           /* -1 unless running, or without pidfd_open */
  int status;          /* exit status, valid once reaped */
  int pipe[3];         /* our ends, indexed by REPROC_STREAM; -1 if none */
  int64_t deadline_ns; /* monotonic; NO_DEADLINE when there is none */
  reproc_stop_actions stop;
  bool nonblocking;
};

/* Closes *fd unless it is -1, then sets it to -1: the handle's pipe ends and
   pidfd, and the descriptors a start opens for it. */
void close_descriptor(int *fd);

#endif
