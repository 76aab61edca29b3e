/*
 * Spawns a program with controlled streams, signals and environment, then lets the test signal it,
 * watch its output and collect its end. The constructor sets pid_, and a positive pid_ means a
 * child that is still to be reaped. Wait reaps it and resets pid_ to -1, so Signal must come
 * before Wait, and the destructor kills only what was not waited for. Output files are read by
 * path, while a pipe is held in output_pipe_ until it is closed.
 */
#include "started_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_subreaper.h"
#include "condition_wait.h"
#include "null_terminated.h"
#include "process_scan.h"
#include "spawn_file_actions.h"
#include "tree_files.h"

extern char **environ;

namespace e2e {

namespace {

using std::chrono::milliseconds;

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Cuts at the first '=': "A=b=c" gives "A", and an entry without '=' is its own name.
std::string NameOf(const std::string &entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with the request's entries in place of those of
// the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string> &replacements) {
  // With A=1 and B=2 inherited and B=3 requested, the result is A=1, B=3. Inherited entries are
  // dropped rather than overwritten, so no name appears in both its old and new value.
  std::vector<std::string> merged;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string &replacement : replacements) {
      replaced = replaced || NameOf(replacement) == NameOf(*entry);
    }
    if (!replaced) {
      merged.emplace_back(*entry);
    }
  }
  merged.insert(merged.end(), replacements.begin(), replacements.end());
  return merged;
}

// Ignored signals and the blocked mask survive an exec, so a test started with SIGINT ignored or
// blocked would pass that on. These attributes reset the listed signals and empty the mask.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : kInterruptSignals) {
      sigaddset(&defaults, signal_number);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // Without these flags, posix_spawn ignores both sets.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes &) = delete;
  SpawnAttributes &operator=(const SpawnAttributes &) = delete;

  const posix_spawnattr_t *Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Pending for the process as a whole or for its main thread.
bool IsPending(pid_t pid, int signal_number) {
  return StatusMaskHolds(pid, "ShdPnd", signal_number) ||
         StatusMaskHolds(pid, "SigPnd", signal_number);
}

// Ended and not yet reaped: a zombie keeps what was pending.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped by Wait. With WNOHANG, waitid also returns 0 when
  // nothing has ended, and then si_pid stays 0; hence the second test.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

std::string DescribeWaitStatus(int status) {
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "exit " + std::to_string(WEXITSTATUS(status));
}

std::string TextOrEmpty(const std::string &path) {
  // ReadFile throws on a missing file, and with a pipe the constructor creates no output file.
  return PathExists(path) ? ReadFile(path) : std::string();
}

}  // namespace

StartedProgram::StartedProgram(const ChildRequest &request, const std::string &output_base,
                               StandardOutput output)
    : give_up_at_(std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(request.deadline_ms)),
      out_path_(output_base + ".out"),
      err_path_(output_base + ".err") {
  // The file actions run in the order added, so the output files are opened before the directory
  // changes and a relative output_base means the test's own directory.
  SpawnFileActions actions;
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  int ends[2] = {-1, -1};
  if (output == StandardOutput::kPipe) {
    // Close-on-exec keeps the original ends out of the program; the duplicate on standard output
    // stays open. If the program inherited the read end, its writes would not fail after the test
    // closes its own.
    if (pipe2(ends, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
      return;
    }
    actions.Duplicate(ends[1], STDOUT_FILENO);
  } else {
    actions.Open(STDOUT_FILENO, out_path_, O_WRONLY | O_CREAT | O_TRUNC);
  }
  actions.Open(STDERR_FILENO, err_path_, O_WRONLY | O_CREAT | O_TRUNC);
  actions.ChangeDirectory(request.working_directory);
  const SpawnAttributes attributes;
  const std::vector<std::string> argv = LaunchedArgv(request);
  const std::vector<std::string> environment = MergedEnvironment(request.environment);
  // The error comes back as the return value, not in errno.
  const int failed = posix_spawnp(&pid_, argv[0].c_str(), actions.Get(), attributes.Get(),
                                  NullTerminated(argv).data(), NullTerminated(environment).data());
  // The test must drop its write end, or reading would never meet the end of the output.
  if (ends[1] >= 0) {
    close(ends[1]);
  }
  // Set even when the start failed, so that the destructor closes it.
  output_pipe_ = ends[0];
  if (failed != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(failed);
  }
}

StartedProgram::~StartedProgram() {
  if (output_pipe_ >= 0) {
    close(output_pipe_);
  }
  if (pid_ > 0) {
    KillAndReap(pid_);
  }
}

std::chrono::steady_clock::time_point StartedProgram::Signal(int signal_number) const {
  const auto sent_at = std::chrono::steady_clock::now();
  if (pid_ <= 0) {  // kill(-1, ...) would reach every process
    ADD_FAILURE() << "no program to send signal " << signal_number << " to";
    return sent_at;
  }
  EXPECT_EQ(0, kill(pid_, signal_number)) << "signal " << signal_number << " to " << pid_;
  // A standard signal sent again while still pending merges with the first. The check for an ended
  // program is needed because a zombie's pending signal would never clear.
  EXPECT_TRUE(WaitUntil([&] { return !IsPending(pid_, signal_number) || HasEnded(pid_); }))
      << "signal " << signal_number << " stays pending";
  return sent_at;
}

bool StartedProgram::Printed(const std::string &text) const {
  return WaitUntil([&] { return TextOrEmpty(out_path_).find(text) != std::string::npos; });
}

std::string StartedProgram::FirstLineThenClose() {
  std::string line;
  pollfd output{output_pipe_, POLLIN, 0};
  char byte = 0;
  // The patience applies to each byte, not to the whole line. The end of the output or a timeout
  // also stops the loop, and what was read so far is returned.
  while (poll(&output, 1, static_cast<int>(milliseconds(kPatience).count())) == 1 &&
         read(output_pipe_, &byte, 1) == 1 && byte != '\n') {
    line += byte;
  }
  close(output_pipe_);
  output_pipe_ = -1;
  return line;
}

ProgramEnd StartedProgram::Wait() {
  ProgramEnd end;
  if (pid_ <= 0) {
    end.how = "not started";
    return end;
  }
  int status = 0;
  // Only the time left counts: with a deadline of 10000 ms and a call 4000 ms after the start, the
  // wait lasts at most 6000 ms. Rounding up turns a remaining 0.4 ms into 1 ms, not 0.
  const bool ended = WaitUntil(
      [&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
      std::chrono::ceil<std::chrono::milliseconds>(give_up_at_ - std::chrono::steady_clock::now()));
  // Taken before the kill and the file reads, so that they do not lengthen the measured run.
  end.at = std::chrono::steady_clock::now();
  if (ended) {
    end.how = DescribeWaitStatus(status);
    // Once reaped, the number may be given to another process; -1 keeps Signal and the destructor
    // away from it. A second Wait then says "not started".
    pid_ = -1;
  } else {
    ADD_FAILURE() << "the program (pid " << pid_ << ") is still running at its limit; killed";
    end.how = "still running";
    KillAndReap(pid_);
    pid_ = -1;
  }
  end.out = TextOrEmpty(out_path_);
  end.err = TextOrEmpty(err_path_);
  return end;
}

}  // namespace e2e
