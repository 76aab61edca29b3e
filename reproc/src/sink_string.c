/* The string sink appends to a NUL-terminated string in a plain malloc
   block, which the caller may have filled before and may release with
   free(). Its length is therefore found anew on each call; the block grows
   at least geometrically, so the copying stays linear in the output. */
#include <reproc/drain.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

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
