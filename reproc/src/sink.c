/*
 * Supplies two ready-made sinks: one without a function, and one that accepts output and drops it.
 */
#include <reproc/drain.h>

const reproc_sink REPROC_SINK_NULL = {NULL, NULL};

static int discard(REPROC_STREAM stream, const uint8_t *buffer, size_t size, void *context) {
  (void)stream;
  (void)buffer;
  (void)size;
  (void)context;
  return 0;
}

reproc_sink reproc_sink_discard(void) {
  const reproc_sink sink = {discard, NULL};
  return sink;
}
