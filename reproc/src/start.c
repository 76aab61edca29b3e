/*
 * Starts a child on an unused handle: the options become a launch plan, the plan becomes open
 * descriptors, and the spawn uses those with a merged environment. The handle then adopts the pid,
 * pipes and deadline, and any input is written before the call returns. The order decides the
 * cleanup: a failed spawn leaves only descriptors to close, while a failure on a running handle
 * also has a child to kill and reap.
 */
#include "clock.h"
#include "handle.h"
#include "lifecycle.h"
#include "options.h"
#include "spawn.h"
#include "stream_io.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

extern char **environ;

/* The environment a child starts with. */

static size_t count_entries(const char *const *entries) {
  size_t count = 0;
  while (entries != NULL && entries[count] != NULL) {
    ++count;
  }
  return count;
}

static size_t name_length(const char *entry) {
  const char *equals = strchr(entry, '=');
  return equals == NULL ? strlen(entry) : (size_t)(equals - entry);
}

/* Equal lengths are required, so PATH=/bin does not match PATHS=/lib: 4 against 5. */
static bool same_name(const char *a, const char *b) {
  const size_t length = name_length(a);
  return length == name_length(b) && strncmp(a, b, length) == 0;
}

static bool is_replaced(const char *entry, const char *const *extra) {
  for (size_t i = 0; extra != NULL && extra[i] != NULL; ++i) {
    if (same_name(entry, extra[i])) {
      return true;
    }
  }
  return false;
}

/* Our environment (EXTEND) or none (EMPTY), with the NAME=VALUE entries of
   `extra` added, each replacing an inherited entry of the same name. NULL
   when memory runs out. Release with free_environment. Our own environment
   is handed out as it is when nothing is added. */
static char *const *build_environment(REPROC_ENV behavior, const char *const *extra) {
  if (behavior == REPROC_ENV_EXTEND && count_entries(extra) == 0) {
    return environ;
  }
  const char *const *inherited =
      behavior == REPROC_ENV_EXTEND ? (const char *const *)environ : NULL;
  /* An upper bound, since replaced entries are counted too; the extra slot, zeroed by calloc, ends
     the list. With 3 inherited and 2 extra entries, one of them a replacement, 6 slots hold 4
     entries and the NULL. */
  const size_t capacity = count_entries(inherited) + count_entries(extra) + 1;
  const char **built = calloc(capacity, sizeof *built);
  if (built == NULL) {
    return NULL;
  }
  size_t used = 0;
  for (size_t i = 0; inherited != NULL && inherited[i] != NULL; ++i) {
    if (!is_replaced(inherited[i], extra)) {
      /* Only the pointer is copied: the strings stay with their owners and must outlive the spawn. */
      built[used++] = inherited[i];
    }
  }
  for (size_t i = 0; extra != NULL && extra[i] != NULL; ++i) {
    built[used++] = extra[i];
  }
  return (char *const *)built;
}

static void free_environment(char *const *environment) {
  if (environment != environ) {
    free((void *)environment);
  }
}

static int64_t start_deadline(int deadline_ms) {
  return deadline_ms > 0 ? deadline_after_ms(deadline_ms) : NO_DEADLINE;
}

static pid_t spawn_with(const char *const *argv, const reproc_options *options,
                        const child_streams *streams) {
  char *const *environment = build_environment(options->env.behavior, options->env.extra);
  if (environment == NULL) {
    return REPROC_ENOMEM;
  }
  const spawn_request request = {argv, environment, options->working_directory, streams->child};
  const pid_t pid = spawn_child(&request);
  free_environment(environment);
  return pid;
}

/* The input is handed over whole before the start returns, then the child
   sees the end of its standard input. */
static int deliver_input(reproc_t *process, const reproc_options *options) {
  if (options->input.size == 0) {
    return 0;
  }
  const int r = write_input(process, options->input.data, options->input.size);
  close_descriptor(&process->pipe[REPROC_STREAM_IN]);
  return r;
}

int reproc_start(reproc_t *process, const char *const *argv, reproc_options options) {
  if (process == NULL || process->state != HANDLE_NOT_STARTED || argv == NULL || argv[0] == NULL) {
    return REPROC_EINVAL;
  }
  launch_plan plan;
  int r = plan_launch(&options, &plan);
  if (r < 0) {
    return r;
  }
  /* Taken before the spawn, so that starting the child and delivering its input use up part of the
     same time. */
  const int64_t deadline_ns = start_deadline(options.deadline);
  child_streams streams;
  r = open_child_streams(&plan, options.nonblocking, &streams);
  if (r < 0) {
    return r;
  }
  const pid_t pid = spawn_with(argv, &options, &streams);
  /* Done whether or not the spawn worked. A write end kept open here would stop the child's output
     pipe from ever reaching end of file. */
  close_child_side(&streams);
  if (pid < 0) {
    close_parent_side(&streams);
    return pid;
  }
  r = adopt_child(process, pid, &streams, &plan, deadline_ns, options.nonblocking);
  if (r == 0) {
    r = deliver_input(process, &options);
  }
  /* A failed delivery of input must not leave a child running behind a start that reports an
     error. */
  if (r < 0 && process->state == HANDLE_RUNNING) {
    kill_and_reap(process);
    release_child(process);
  }
  return r < 0 ? r : 1;
}
