/*
 * Child processes for the integration test: start a program directly (no
 * shell), talk to it over pipes, wait for it, stop it. Call-compatible with
 * the plain C interface of reproc 14, so the program builds against either.
 *
 * Every function that can fail returns a negative errno value on failure.
 */
#ifndef REPROC_REPROC_H
#define REPROC_REPROC_H

#include <reproc/export.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct reproc_t reproc_t;

/* Error codes (negative errno values). */
REPROC_EXPORT extern const int REPROC_EINVAL;
REPROC_EXPORT extern const int REPROC_EPIPE;
REPROC_EXPORT extern const int REPROC_ETIMEDOUT;
REPROC_EXPORT extern const int REPROC_ENOMEM;
REPROC_EXPORT extern const int REPROC_EWOULDBLOCK;

/* Exit statuses of a child ended by SIGTERM / SIGKILL (128 + signal). */
REPROC_EXPORT extern const int REPROC_SIGKILL;
REPROC_EXPORT extern const int REPROC_SIGTERM;

/* Timeouts: wait without limit / until the deadline given at start. */
REPROC_EXPORT extern const int REPROC_INFINITE;
REPROC_EXPORT extern const int REPROC_DEADLINE;

typedef enum { REPROC_STREAM_IN, REPROC_STREAM_OUT, REPROC_STREAM_ERR } REPROC_STREAM;

typedef enum {
  REPROC_REDIRECT_DEFAULT,
  REPROC_REDIRECT_PIPE,
  REPROC_REDIRECT_PARENT,
  REPROC_REDIRECT_DISCARD,
  REPROC_REDIRECT_STDOUT,
  REPROC_REDIRECT_HANDLE,
  REPROC_REDIRECT_FILE,
  REPROC_REDIRECT_PATH
} REPROC_REDIRECT;

typedef enum {
  REPROC_STOP_NOOP,
  REPROC_STOP_WAIT,
  REPROC_STOP_TERMINATE,
  REPROC_STOP_KILL
} REPROC_STOP;

typedef enum { REPROC_ENV_EXTEND, REPROC_ENV_EMPTY } REPROC_ENV;

typedef struct reproc_stop_action {
  REPROC_STOP action;
  int timeout;
} reproc_stop_action;

typedef struct reproc_stop_actions {
  reproc_stop_action first;
  reproc_stop_action second;
  reproc_stop_action third;
} reproc_stop_actions;

typedef int reproc_handle;

typedef struct reproc_redirect {
  REPROC_REDIRECT type;
  reproc_handle handle;
  FILE *file;
  const char *path;
} reproc_redirect;

typedef struct reproc_options {
  struct {
    REPROC_ENV behavior;
    const char *const *extra;
  } env;
  const char *working_directory;
  struct {
    reproc_redirect in;
    reproc_redirect out;
    reproc_redirect err;
    bool parent;
    bool discard;
    FILE *file;
    const char *path;
  } redirect;
  reproc_stop_actions stop;
  int deadline;
  struct {
    const uint8_t *data;
    size_t size;
  } input;
  bool fork;
  bool nonblocking;
} reproc_options;

/* Events of reproc_poll. */
enum {
  REPROC_EVENT_IN = 1 << 0,      /* standard input can be written */
  REPROC_EVENT_OUT = 1 << 1,     /* standard output can be read */
  REPROC_EVENT_ERR = 1 << 2,     /* standard error can be read */
  REPROC_EVENT_EXIT = 1 << 3,    /* the child has ended */
  REPROC_EVENT_DEADLINE = 1 << 4 /* the start deadline has passed */
};

typedef struct reproc_event_source {
  reproc_t *process; /* NULL: the source is passed over */
  int interests;     /* REPROC_EVENT_* flags */
  int events;        /* filled in by reproc_poll */
} reproc_event_source;

/* A new handle, not started; NULL when memory runs out. */
REPROC_EXPORT reproc_t *reproc_new(void);

/* Starts argv[0] with the arguments argv (NULL-terminated). Positive on
   success; a failure to exec is returned here (-ENOENT, -EACCES, ...). */
REPROC_EXPORT int reproc_start(reproc_t *process, const char *const *argv, reproc_options options);

REPROC_EXPORT int reproc_pid(reproc_t *process);

/* Waits until one of the sources has one of its events or timeout passes.
   The number of sources with events, 0 on timeout, REPROC_EPIPE when no
   source has anything left to wait for. A passed start deadline is itself
   the event: the source with the earliest one gets REPROC_EVENT_DEADLINE.
   A signal caught meanwhile ends the wait with -EINTR. */
REPROC_EXPORT int reproc_poll(reproc_event_source *sources, size_t num_sources, int timeout);

/* A positive byte count, REPROC_EPIPE at end of stream, REPROC_EWOULDBLOCK
   on a non-blocking handle with nothing to read; never 0. */
REPROC_EXPORT int reproc_read(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer,
                              size_t size);

REPROC_EXPORT int reproc_write(reproc_t *process, const uint8_t *buffer, size_t size);

REPROC_EXPORT int reproc_close(reproc_t *process, REPROC_STREAM stream);

/* The exit status (128 + signal for a signalled child), or REPROC_ETIMEDOUT. */
REPROC_EXPORT int reproc_wait(reproc_t *process, int timeout);

REPROC_EXPORT int reproc_terminate(reproc_t *process);

REPROC_EXPORT int reproc_kill(reproc_t *process);

/* Runs the stop actions in order until the child has ended. */
REPROC_EXPORT int reproc_stop(reproc_t *process, reproc_stop_actions stop);

/* Stops a running child with its stop actions and frees the handle.
   NULL-safe; always returns NULL. */
REPROC_EXPORT reproc_t *reproc_destroy(reproc_t *process);

REPROC_EXPORT const char *reproc_strerror(int error);

#ifdef __cplusplus
}
#endif

#endif
