#include "clock.h"
#include "handle.h"
#include "stream_io.h"

#include <reproc/drain.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

/* As much as a full pipe holds (64 KiB by default), so that a child
   printing a lot costs one read and one sink call per pipe-full. */
enum { CHUNK_SIZE = 65536 };

static const uint8_t no_data[1];

static int call_sink(reproc_sink sink, REPROC_STREAM stream, const uint8_t *buffer, size_t size) {
  return sink.function == NULL ? 0 : sink.function(stream, buffer, size, sink.context);
}

/* One chunk to its sink; a closed stream gets one call without data. */
static int drain_chunk(reproc_t *process, REPROC_STREAM stream, reproc_sink sink, uint8_t *buffer) {
  const int r = read_chunk(process, stream, buffer, CHUNK_SIZE);
  if (r == REPROC_EWOULDBLOCK) {
    return 0;
  }
  if (r == REPROC_EPIPE) {
    return call_sink(sink, stream, no_data, 0);
  }
  if (r < 0) {
    return r;
  }
  return call_sink(sink, stream, buffer, (size_t)r);
}

/* Both outputs are polled together, so a child that fills one pipe while we
   wait on the other never stalls. */
static nfds_t open_outputs(const reproc_t *process, struct pollfd *fds, REPROC_STREAM *streams) {
  nfds_t count = 0;
  for (int stream = REPROC_STREAM_OUT; stream <= REPROC_STREAM_ERR; ++stream) {
    if (process->pipe[stream] >= 0) {
      fds[count].fd = process->pipe[stream];
      fds[count].events = POLLIN;
      fds[count].revents = 0;
      streams[count] = (REPROC_STREAM)stream;
      ++count;
    }
  }
  return count;
}

static int drain_ready(reproc_t *process, reproc_sink out, reproc_sink err, uint8_t *buffer) {
  struct pollfd fds[2];
  REPROC_STREAM streams[2];
  const nfds_t count = open_outputs(process, fds, streams);
  if (count == 0) {
    return REPROC_EPIPE;
  }
  if (deadline_passed(process->deadline_ns)) {
    return REPROC_ETIMEDOUT;
  }
  const int ready = poll_until(fds, count, process->deadline_ns);
  if (ready <= 0) {
    return ready == 0 ? REPROC_ETIMEDOUT : ready;
  }
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) {
      continue;
    }
    const reproc_sink sink = streams[i] == REPROC_STREAM_OUT ? out : err;
    const int r = drain_chunk(process, streams[i], sink, buffer);
    if (r != 0) {
      return r;
    }
  }
  return 0;
}

int reproc_drain(reproc_t *process, reproc_sink out, reproc_sink err) {
  if (process == NULL || process->state == HANDLE_NOT_STARTED) {
    return REPROC_EINVAL;
  }
  int r = call_sink(out, REPROC_STREAM_IN, no_data, 0);
  if (r == 0) {
    r = call_sink(err, REPROC_STREAM_IN, no_data, 0);
  }
  uint8_t buffer[CHUNK_SIZE];
  while (r == 0) {
    r = drain_ready(process, out, err, buffer);
  }
  return r == REPROC_EPIPE ? 0 : r;
}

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

/* The string sink appends to a NUL-terminated string in a plain malloc
   block, which the caller may have filled before and may release with
   free(). Its length is therefore found anew on each call; the block grows
   at least geometrically, so the copying stays linear in the output. */

enum { INITIAL_CAPACITY = 256 };

/* The block size for `needed` bytes of text and its NUL. */
static size_t grown_size(size_t usable, size_t needed) {
  size_t grown = usable < INITIAL_CAPACITY ? INITIAL_CAPACITY : usable;
  while (grown < needed + 1) {
    grown *= 2;
  }
  return grown;
}

/* Room for `extra` more bytes of text and the NUL. */
static int reserve(char **output, size_t length, size_t extra) {
  const size_t usable = *output == NULL ? 0 : malloc_usable_size(*output);
  if (length + extra < usable) {
    return 0;
  }
  char *grown = realloc(*output, grown_size(usable, length + extra));
  if (grown == NULL) {
    return REPROC_ENOMEM;
  }
  *output = grown;
  return 0;
}

static int append_to_string(REPROC_STREAM stream, const uint8_t *buffer, size_t size,
                            void *context) {
  (void)stream;
  char **output = context;
  const size_t length = *output == NULL ? 0 : strlen(*output);
  const int r = reserve(output, length, size);
  if (r != 0) {
    return r;
  }
  memcpy(*output + length, buffer, size);
  (*output)[length + size] = '\0';
  return 0;
}

reproc_sink reproc_sink_string(char **output) {
  const reproc_sink sink = {append_to_string, output};
  return sink;
}

void *reproc_free(void *ptr) {
  free(ptr);
  return NULL;
}
