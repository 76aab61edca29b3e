/* Single reads and writes on our ends of a child's pipes, shared by the
   public calls, the drain and the start's input. */
#ifndef REPROC_SRC_STREAM_IO_H
#define REPROC_SRC_STREAM_IO_H

#include "handle.h"

#include <stddef.h>
#include <stdint.h>

/* One read(2): a positive count, REPROC_EPIPE at end of stream (our end is
   then closed), REPROC_EWOULDBLOCK, or a negative errno value. */
int read_chunk(reproc_t *process, REPROC_STREAM stream, uint8_t *buffer, size_t size);

/* Writes all of it, waiting at most until the start deadline; a child that
   closes its standard input early ends the writing without an error. */
int write_input(reproc_t *process, const uint8_t *data, size_t size);

#endif
