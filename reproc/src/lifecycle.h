/* Bringing a handle into and out of the running state. */
#ifndef REPROC_SRC_LIFECYCLE_H
#define REPROC_SRC_LIFECYCLE_H

#include "handle.h"
#include "options.h"
#include "spawn.h"

#include <stdint.h>
#include <sys/types.h>

/* Takes over a freshly spawned child and our pipe ends. On failure the child
   is killed and reaped, the ends are closed and the handle is untouched. */
int adopt_child(reproc_t *process, pid_t pid, child_streams *streams, const launch_plan *plan,
                int64_t deadline_ns, bool nonblocking);

/* Kills and reaps a running child. */
void kill_and_reap(reproc_t *process);

/* Closes every descriptor and returns the handle to the not-started state;
   the child must have been reaped. */
void release_child(reproc_t *process);

#endif
