/* Starting a program directly (no shell) with exactly three standard streams,
   default signal dispositions and an empty signal mask. */
#ifndef REPROC_SRC_SPAWN_H
#define REPROC_SRC_SPAWN_H

#include <sys/types.h>

typedef struct {
  const char *const *argv;
  char *const *environment;
  const char *working_directory; /* NULL: ours */
  const int *child_streams;      /* three entries, see child_streams.h */
} spawn_request;

/* The child's pid, or a negative errno value; a failed exec is reported
   here (-ENOENT, -EACCES, ...) and leaves no child behind. */
pid_t spawn_child(const spawn_request *request);

#endif
