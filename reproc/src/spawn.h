/* Starting a program directly (no shell) with exactly three standard streams,
   default signal dispositions and an empty signal mask: the descriptors that
   become its streams, our ends of its pipes, and the spawn itself. */
#ifndef REPROC_SRC_SPAWN_H
#define REPROC_SRC_SPAWN_H

#include "options.h"

#include <stdbool.h>
#include <sys/types.h>

typedef struct {
  /* What the child's descriptor i becomes: a descriptor above 2,
     STDOUT_FILENO for standard error joining standard output, or -1 to keep
     the one the child inherits from us. */
  int child[3];
  int parent[3]; /* our ends of the pipes, -1 where there is no pipe */
  int null_fd;   /* shared by every discarded stream, -1 if none */
} child_streams;

/* 0 or a negative errno value; on failure nothing is left open. Every
   descriptor is close-on-exec, so no other child inherits it. */
int open_child_streams(const launch_plan *plan, bool nonblocking, child_streams *streams);

/* Drops the child's side once the child holds its own copies. */
void close_child_side(child_streams *streams);

void close_parent_side(child_streams *streams);

typedef struct {
  const char *const *argv;
  char *const *environment;
  const char *working_directory; /* NULL: ours */
  const int *child_streams;      /* three entries, see child_streams */
} spawn_request;

/* The child's pid, or a negative errno value; a failed exec is reported
   here (-ENOENT, -EACCES, ...) and leaves no child behind. */
pid_t spawn_child(const spawn_request *request);

#endif
