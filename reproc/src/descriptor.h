/* Small helpers for the descriptors the library owns. */
#ifndef REPROC_SRC_DESCRIPTOR_H
#define REPROC_SRC_DESCRIPTOR_H

/* Closes *fd unless it is -1, then sets it to -1. */
void close_descriptor(int *fd);

/* Moves *fd to a number above the standard streams (keeping close-on-exec),
   so that placing one child stream never overwrites another's source.
   0, or a negative errno value with *fd closed and set to -1. */
int move_above_standard_streams(int *fd);

#endif
