/* Checks the start options and settles their defaults. Anything this library
   does not implement is refused rather than half done. */
#ifndef REPROC_SRC_OPTIONS_H
#define REPROC_SRC_OPTIONS_H

#include <reproc/reproc.h>

typedef enum {
  CHILD_STREAM_PIPE,
  CHILD_STREAM_PARENT,
  CHILD_STREAM_DISCARD,
  CHILD_STREAM_STDOUT /* standard error joins standard output */
} child_stream;

typedef struct {
  child_stream stream[3]; /* indexed by REPROC_STREAM */
  reproc_stop_actions stop;
} launch_plan;

/* 0, or REPROC_EINVAL for options that are invalid or not supported. */
int plan_launch(const reproc_options *options, launch_plan *plan);

/* All-NOOP actions mean: wait until the deadline, then terminate and wait
   without limit. */
reproc_stop_actions stop_actions_or_default(reproc_stop_actions stop);

#endif
