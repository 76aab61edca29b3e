/* Reading both output streams of a child to their end through sinks. */
#ifndef REPROC_DRAIN_H
#define REPROC_DRAIN_H

#include <reproc/reproc.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives each chunk read from a stream; a non-zero result stops the drain
   and is returned by it. */
typedef struct reproc_sink {
  int (*function)(REPROC_STREAM stream, const uint8_t *buffer, size_t size, void *context);
  void *context;
} reproc_sink;

/* A sink that is not called. */
REPROC_EXPORT extern const reproc_sink REPROC_SINK_NULL;

/* Calls each sink once with no data, then hands it every chunk of its stream
   in the order read. 0 when both streams are closed, REPROC_ETIMEDOUT when the
   deadline passes first, or a sink's non-zero result. */
REPROC_EXPORT int reproc_drain(reproc_t *process, reproc_sink out, reproc_sink err);

/* Appends every chunk to *output, which is NULL or a NUL-terminated string
   from malloc; from the first call on it is such a string, to be released
   with reproc_free or free. */
REPROC_EXPORT reproc_sink reproc_sink_string(char **output);

REPROC_EXPORT reproc_sink reproc_sink_discard(void);

/* Frees memory handed out by the library; returns NULL. */
REPROC_EXPORT void *reproc_free(void *ptr);

#ifdef __cplusplus
}
#endif

#endif
