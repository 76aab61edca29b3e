#include "spawn.h"

#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <unistd.h>

/* Dispositions back to default and an empty mask, whatever the caller
   ignored or blocked. */
static int set_clean_signals(posix_spawnattr_t *attributes) {
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  int r = posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (r == 0) {
    r = posix_spawnattr_setsigdefault(attributes, &all);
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
