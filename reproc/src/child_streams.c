/*
 * Turns a launch plan into the descriptors a child will use as its standard streams and our ends
 * of its pipes. All slots are set to -1 before the first open, so when a later stream fails, both
 * close functions can run over the partly filled struct.
 */
#include "child_streams.h"

#include "descriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

static void clear(child_streams *streams) {
  for (int i = 0; i < 3; ++i) {
    streams->child[i] = -1;
    streams->parent[i] = -1;
  }
  streams->null_fd = -1;
}

static int set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    return -errno;
  }
  return 0;
}

static int open_pipe(int stream, bool nonblocking, child_streams *streams) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) < 0) {
    return -errno;
  }
  /* pipe2 puts the read end in ends[0]. For stream 0 the child gets ends[0] and we keep ends[1];
     for 1 and 2 it is the reverse. */
  const int child_end = stream == STDIN_FILENO ? 0 : 1;
  streams->child[stream] = ends[child_end];
  streams->parent[stream] = ends[1 - child_end];
  int r = move_above_standard_streams(&streams->child[stream]);
  if (r == 0 && nonblocking) {
    /* The two pipe ends have separate status flags, so the child's end stays blocking. */
    r = set_nonblocking(streams->parent[stream]);
  }
  return r;
}

static int use_null_device(int stream, child_streams *streams) {
  if (streams->null_fd < 0) {
    streams->null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (streams->null_fd < 0) {
      return -errno;
    }
    const int r = move_above_standard_streams(&streams->null_fd);
    if (r < 0) {
      return r;
    }
  }
  streams->child[stream] = streams->null_fd;
  return 0;
}

static int open_stream(int stream, child_stream kind, bool nonblocking, child_streams *streams) {
  switch (kind) {
    case CHILD_STREAM_PIPE:
      return open_pipe(stream, nonblocking, streams);
    case CHILD_STREAM_DISCARD:
      return use_null_device(stream, streams);
    case CHILD_STREAM_STDOUT:
      streams->child[stream] = STDOUT_FILENO;
      return 0;
    case CHILD_STREAM_PARENT:
      /* The slot keeps its -1, meaning inherit. */
      return 0;
  }
  return -EINVAL;
}

int open_child_streams(const launch_plan *plan, bool nonblocking, child_streams *streams) {
  clear(streams);
  for (int stream = 0; stream < 3; ++stream) {
    const int r = open_stream(stream, plan->stream[stream], nonblocking, streams);
    if (r < 0) {
      close_child_side(streams);
      close_parent_side(streams);
      return r;
    }
  }
  return 0;
}

void close_child_side(child_streams *streams) {
  for (int i = 0; i < 3; ++i) {
    /* STDOUT_FILENO is borrowed, not ours to close, and null_fd may fill several slots, so it is
       closed once after the loop. */
    if (streams->child[i] > STDERR_FILENO && streams->child[i] != streams->null_fd) {
      close(streams->child[i]);
    }
    streams->child[i] = -1;
  }
  close_descriptor(&streams->null_fd);
}

void close_parent_side(child_streams *streams) {
  for (int i = 0; i < 3; ++i) {
    close_descriptor(&streams->parent[i]);
  }
}
