/*
 * Turns a ChildSetup into spawn file actions, starts the program with them and reaps it for its
 * wait status. RunTimed does both in one call; a caller that needs the child running meanwhile
 * pairs SpawnChild with ReapChild itself.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "null_terminated.h"

pid_t SpawnChild(const std::vector<std::string> &argv, const ChildSetup &setup) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, setup.directory.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // File actions run in the order added, so the dup2 must follow this open. O_APPEND keeps what
  // earlier children wrote to the same path.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const std::vector<char *> args = NullTerminated(argv);
  const std::vector<char *> env = NullTerminated(setup.environment);
  pid_t pid = -1;
  // A relative program path such as "./grab" is resolved after the chdir.
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

int ReapChild(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

TimedRun RunTimed(const std::vector<std::string> &argv, const ChildSetup &setup) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnChild(argv, setup);
  // Exit code 1 gives status 256, death by SIGTERM 15 and a failed spawn -1, so 0 means a normal
  // exit with code 0.
  const int status = pid < 0 ? -1 : ReapChild(pid);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {status == 0, elapsed.count()};
}
