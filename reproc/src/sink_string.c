/* The string sink keeps its length and capacity in a block just before the
   text, so appending never rescans the text and grows geometrically. */
#include <reproc/drain.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  size_t length;
  size_t capacity; /* bytes of text room, not counting the NUL */
  char text[];
} string_block;

enum { INITIAL_CAPACITY = 256 };

static string_block *block_of(char *text) {
  return (string_block *)(void *)(text - offsetof(string_block, text));
}

static string_block *resize_block(string_block *block, size_t capacity) {
  string_block *resized = realloc(block, sizeof *block + capacity + 1);
  if (resized != NULL) {
    resized->capacity = capacity;
  }
  return resized;
}

static size_t grown_capacity(size_t capacity, size_t needed) {
  size_t grown = capacity < INITIAL_CAPACITY ? INITIAL_CAPACITY : capacity;
  while (grown < needed) {
    grown *= 2;
  }
  return grown;
}

static int create_string(char **output) {
  string_block *block = resize_block(NULL, INITIAL_CAPACITY);
  if (block == NULL) {
    return REPROC_ENOMEM;
  }
  block->length = 0;
  block->text[0] = '\0';
  *output = block->text;
  return 0;
}

static int append(char **output, const uint8_t *buffer, size_t size) {
  string_block *block = block_of(*output);
  const size_t needed = block->length + size;
  if (needed > block->capacity) {
    block = resize_block(block, grown_capacity(block->capacity, needed));
    if (block == NULL) {
      return REPROC_ENOMEM;
    }
    *output = block->text;
  }
  memcpy(block->text + block->length, buffer, size);
  block->length = needed;
  block->text[needed] = '\0';
  return 0;
}

static int append_to_string(REPROC_STREAM stream, const uint8_t *buffer,
                            size_t size, void *context) {
  (void)stream;
  char **output = context;
  if (*output == NULL) {
    const int r = create_string(output);
    if (r != 0) {
      return r;
    }
  }
  return size == 0 ? 0 : append(output, buffer, size);
}

reproc_sink reproc_sink_string(char **output) {
  const reproc_sink sink = {append_to_string, output};
  return sink;
}

void *reproc_free(void *ptr) {
  if (ptr != NULL) {
    free(block_of(ptr));
  }
  return NULL;
}
