/*
 * Starts a program with a pipe as its stdin and files as its stdout and stderr, and collects how
 * it ended. The constructor spawns it and keeps the pipe's write end, Printed polls the output
 * file meanwhile, and Finish closes the pipe, reaps the child and reads both files. Finish sets
 * pid_ and input_ back to -1, so the destructor cleans up just what Finish has not.
 */
#include "launched_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "null_terminated.h"

extern char **environ;

namespace {

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(const std::vector<std::string> &argv, int input, const std::string &out_path,
            const std::string &err_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno, so the message is made from
  // failed.
  const int failed =
      posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, NullTerminated(argv).data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(failed);
    return -1;
  }
  return pid;
}

constexpr auto kRunLimit = std::chrono::seconds(20);

int WaitBlocking(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Its wait status; a program still running after the limit is killed first.
int ReapWithinLimit(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "pid " << pid << " still running after the limit; killed";
      kill(pid, SIGKILL);
      return WaitBlocking(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

}  // namespace

LaunchedProgram::LaunchedProgram(const std::vector<std::string> &argv,
                                 const std::string &output_base)
    : out_path_(output_base + ".out"), err_path_(output_base + ".err") {
  int ends[2];
  // Close-on-exec keeps the write end out of the child; with a copy of it the child would hold its
  // own stdin open and never read an end of file.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
    return;
  }
  pid_ = Spawn(argv, ends[0], out_path_, err_path_);
  close(ends[0]);
  input_ = ends[1];
}

LaunchedProgram::~LaunchedProgram() {
  if (input_ >= 0) {
    close(input_);
  }
  // After Finish pid_ is -1, and kill(-1) would signal every process this user may signal, hence
  // the guard.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    WaitBlocking(pid_);
  }
}

bool LaunchedProgram::Printed(const std::string &text) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadText(out_path_).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Ended LaunchedProgram::Finish() {
  Ended ended;
  if (input_ >= 0) {
    // Before the wait: a program that reads its stdin to the end would otherwise block until the
    // limit and be killed.
    close(input_);
    input_ = -1;
  }
  if (pid_ > 0) {
    const int status = ReapWithinLimit(pid_);
    // The pid is reaped and may be given to another process, so the destructor must not see it.
    pid_ = -1;
    if (WIFEXITED(status)) {
      ended.exit_code = WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
      ended.signal = WTERMSIG(status);
    }
  }
  ended.out = ReadText(out_path_);
  ended.err = ReadText(err_path_);
  return ended;
}

Ended RunToEnd(const std::vector<std::string> &argv, const std::string &output_base) {
  return LaunchedProgram(argv, output_base).Finish();
}
