/*
 * Closes one of our pipe ends; a repeated call finds -1 and still succeeds.
 */
#include "descriptor.h"
#include "handle.h"

int reproc_close(reproc_t *process, REPROC_STREAM stream) {
  if (process == NULL || stream < REPROC_STREAM_IN || stream > REPROC_STREAM_ERR) {
    return REPROC_EINVAL;
  }
  close_descriptor(&process->pipe[stream]);
  return 0;
}
