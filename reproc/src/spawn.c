#include "spawn.h"

#include "handle.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <unistd.h>

/* Moves *fd to a number above the standard streams (keeping close-on-exec),
   so that placing one child stream never overwrites another's source.
   0, or a negative errno value with *fd closed and set to -1. */
static int move_above_standard_streams(int *fd) {
  if (*fd > STDERR_FILENO) {
    return 0;
  }
  const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) {
    const int error = errno;
    close_descriptor(fd);
    return -error;
  }
  close(*fd);
  *fd = moved;
  return 0;
}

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
  const int child_end = stream == STDIN_FILENO ? 0 : 1;
  streams->child[stream] = ends[child_end];
  streams->parent[stream] = ends[1 - child_end];
  int r = move_above_standard_streams(&streams->child[stream]);
  if (r == 0 && nonblocking) {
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

/* The signals ignored when the process started (nohup, trap ''), before
   the caller set any disposition of its own. */
static sigset_t ignored_at_start;

static int is_ignored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, NULL, &current) == 0 && current.sa_handler == SIG_IGN;
}

__attribute__((constructor)) static void note_ignored_at_start(void) {
  sigemptyset(&ignored_at_start);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (is_ignored(signal_number)) {
      sigaddset(&ignored_at_start, signal_number);
    }
  }
}

/* Dispositions back to default and an empty mask, whatever the caller
   ignored or blocked; a signal ignored from the start, and still ignored,
   stays ignored, so that the child is as protected as its launcher meant
   the caller to be. */
static int set_clean_signals(posix_spawnattr_t *attributes) {
  sigset_t reset;
  sigset_t none;
  sigfillset(&reset);
  sigemptyset(&none);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&ignored_at_start, signal_number) == 1 && is_ignored(signal_number)) {
      sigdelset(&reset, signal_number);
    }
  }
  int r = posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (r == 0) {
    r = posix_spawnattr_setsigdefault(attributes, &reset);
  }
  if (r == 0) {
    r = posix_spawnattr_setsigmask(attributes, &none);
  }
  return r;
}

/* The streams are placed in order 0, 1, 2, so that standard error can join
   standard output; then every other descriptor is closed, close-on-exec or
   not. */
static int set_file_actions(posix_spawn_file_actions_t *actions, const spawn_request *request) {
  int r = 0;
  for (int target = 0; target < 3 && r == 0; ++target) {
    if (request->child_streams[target] >= 0) {
      r = posix_spawn_file_actions_adddup2(actions, request->child_streams[target], target);
    }
  }
  if (r == 0 && request->working_directory != NULL) {
    r = posix_spawn_file_actions_addchdir_np(actions, request->working_directory);
  }
  if (r == 0) {
    r = posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
  }
  return r;
}

static int run_spawn(pid_t *pid, const spawn_request *request,
                     const posix_spawn_file_actions_t *actions,
                     const posix_spawnattr_t *attributes) {
  const char *program = request->argv[0];
  char *const *argv = (char *const *)request->argv;
  if (strchr(program, '/') != NULL) {
    return posix_spawn(pid, program, actions, attributes, argv, request->environment);
  }
  return posix_spawnp(pid, program, actions, attributes, argv, request->environment);
}

pid_t spawn_child(const spawn_request *request) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int r = posix_spawn_file_actions_init(&actions);
  if (r != 0) {
    return -r;
  }
  r = posix_spawnattr_init(&attributes);
  if (r != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -r;
  }
  pid_t pid = -1;
  r = set_clean_signals(&attributes);
  if (r == 0) {
    r = set_file_actions(&actions, request);
  }
  if (r == 0) {
    r = run_spawn(&pid, request, &actions, &attributes);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -r;
}
