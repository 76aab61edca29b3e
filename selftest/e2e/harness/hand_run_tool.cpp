/*
 * Starts a tool, possibly through a wrapper command, as the leader of its own process group, and
 * waits until the tool itself is seen running. The constructor keeps two pids: the spawned
 * process, whose pid is also the group's id, and the process that runs the tool's executable. The
 * destructor uses the group id to kill and reap whatever is in it.
 */
#include "hand_run_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "condition_wait.h"
#include "null_terminated.h"
#include "process_listing.h"
#include "spawn_file_actions.h"

namespace e2e {

HandRunTool::HandRunTool(const ScratchRun &scratch, const std::vector<std::string> &argv,
                         const std::string &tool, const std::vector<std::string> &as) {
  std::vector<std::string> launched = as;
  launched.insert(launched.end(), argv.begin(), argv.end());
  std::vector<std::string> environment = scratch.environment();
  environment.push_back("SIMBOARD_FAULT=" + tool + ":hang");
  SpawnFileActions actions;
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.Open(STDOUT_FILENO, "/dev/null", O_WRONLY);
  actions.Open(STDERR_FILENO, "/dev/null", O_WRONLY);
  actions.ChangeDirectory(scratch.run_dir());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's pid; the search below and the destructor's
  // kill(-pid_) rely on that.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int failed =
      posix_spawnp(&pid_, launched[0].c_str(), actions.Get(), &attributes,
                   NullTerminated(launched).data(), NullTerminated(environment).data());
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    // posix_spawnp() returns the error number instead of setting errno. With -1 here the
    // destructor signals and waits for nothing.
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << launched[0] << ": " << std::strerror(failed);
    return;
  }
  const std::string executable = scratch.run_dir() + "/" + tool;
  WaitUntil([&] {
    for (const ProcessSeen &process : ProcessesRunningFrom(scratch.run_dir())) {
      // The path alone is not enough, since the program may run the same tool from this directory;
      // the group tells the two apart.
      if (process.executable == executable && getpgid(process.pid) == pid_) {
        tool_pid_ = process.pid;
        return true;
      }
    }
    return false;
  });
  EXPECT_NE(0, tool_pid_) << "the hand-run " << tool << " never ran";
}

HandRunTool::~HandRunTool() {
  if (pid_ > 0) {
    // The kill precedes the first waitpid(): until the leader is reaped, its pid cannot be given
    // to another process or group.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // A tool under a shell is adopted by the test once the shell is gone:
    // reap it too, or the next look for orphans finds it dying.
    while (waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
    }
  }
}

}  // namespace e2e
