/*
 * Starts the board tools with posix_spawn, standard input taken from /dev/null, and turns their
 * wait status and captured output into a ToolRun. Both classes go through SpawnTool and differ in
 * where output goes: pipes that Drain empties, or files that are read again on demand. Their
 * reaped_ flag records that the child has been waited for. After that the system may give the pid
 * to another process, so signals and further waits depend on the flag. A failed spawn leaves pid_
 * at -1 and sets reaped_ at once.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "null_terminated.h"
#include "private_host.h"
#include "spawn_file_actions.h"

extern char **environ;

namespace simboard_test {

namespace {

// Limit for Drain, counted from its start and not from the start of the tool.
constexpr auto kRunLimit = std::chrono::seconds(30);
constexpr auto kEndGrace = std::chrono::seconds(1);
constexpr const char kFaultAssignment[] = "SIMBOARD_FAULT=";

// The test's environment without any inherited fault, plus the given one.
std::vector<std::string> ChildEnvironment(const std::string &fault) {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry; ++entry) {
    // The compared length leaves out the terminating NUL but includes the '=', so a variable whose
    // name merely begins with SIMBOARD_FAULT is kept.
    if (std::strncmp(*entry, kFaultAssignment, sizeof kFaultAssignment - 1) != 0) {
      entries.emplace_back(*entry);
    }
  }
  if (!fault.empty()) {
    entries.push_back(kFaultAssignment + fault);
  }
  return entries;
}

pid_t SpawnTool(const std::string &name, const std::vector<std::string> &args,
                const std::string &fault, SpawnFileActions &actions) {
  std::vector<std::string> argv{ToolPath(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = ChildEnvironment(fault);
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, argv[0].c_str(), actions.Get(), nullptr,
                           NullTerminated(argv).data(), NullTerminated(env).data());
  // posix_spawn returns the error number itself, so strerror gets that value and not errno.
  if (failed) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(failed);
  }
  return failed ? -1 : pid;
}

// Fills in only the member that applies; the other keeps its default, so a tool killed by SIGKILL
// gives exit_code -1 and signal 9.
void FillExit(ToolRun &run, int status) {
  if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
}

// Reads both pipes to their end; false when that took longer than the limit.
bool Drain(int out_fd, int err_fd, ToolRun &run) {
  auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string *sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // The 100 ms timeout brings a silent tool back to the deadline check. An interrupted poll
    // returns -1 and takes the same way round.
    if (::poll(fds, 2, 100) <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // Once the writers are gone and the pipe is empty, POLLHUP can come without POLLIN. The read
      // is still needed then, since its result of 0 is what ends this pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) {
        continue;
      }
      char chunk[65536];
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      }
      if (got <= 0) {
        // poll skips entries with a negative descriptor, so a finished pipe cannot wake the loop
        // again. The descriptor itself stays open for the owner to close.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  return true;
}

// Looks without waiting and without consuming data. POLLHUP is reported even though only POLLIN is
// requested.
bool WriterGone(int read_fd) {
  struct pollfd watched = {read_fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

// Returns the pid once the child is collected, 0 when WNOHANG finds it still running, and -1 on an
// error other than an interruption.
pid_t WaitFor(pid_t pid, int &status, int wait_flags) {
  pid_t done;
  do {
    done = ::waitpid(pid, &status, wait_flags);
  } while (done < 0 && errno == EINTR);
  return done;
}

}  // namespace

std::string ToolPath(const std::string &name) { return std::string(SIMBOARD_RUN_DIR) + "/" + name; }

std::string ProfilePath(const std::string &name) {
  return std::string(SIMBOARD_RUN_DIR) + "/sensor_profiles/" + name;
}

ToolRun RunTool(const std::string &name, const std::vector<std::string> &args,
                const std::string &fault) {
  return PipedTool(name, args, fault).Finish();
}

PipedTool::PipedTool(const std::string &name, const std::vector<std::string> &args,
                     const std::string &fault) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of other programs the test starts. A stray write end
  // there would hold off the end of file that Drain waits for.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    return;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  SpawnFileActions actions;
  actions.Duplicate(out[1], STDOUT_FILENO);
  actions.Duplicate(err[1], STDERR_FILENO);
  pid_ = SpawnTool(name, args, fault, actions);
  // The parent's write ends are closed next, whether or not the spawn worked; while this process
  // held them, neither pipe could reach its end.
  reaped_ = pid_ < 0;
  ::close(out[1]);
  ::close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

PipedTool::~PipedTool() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    WaitFor(pid_, status_, 0);
  }
  if (out_fd_ >= 0) {
    ::close(out_fd_);
  }
  if (err_fd_ >= 0) {
    ::close(err_fd_);
  }
}

// Nothing reads the pipes during this wait, so it suits tools whose output fits into them; a tool
// blocked on a full pipe does not end.
void PipedTool::WaitForExit() {
  if (!reaped_) {
    reaped_ = WaitFor(pid_, status_, 0) != 0;
  }
}

bool PipedTool::OutputHeldOpen() const {
  return out_fd_ >= 0 && !(WriterGone(out_fd_) && WriterGone(err_fd_));
}

ToolRun PipedTool::Finish() {
  ToolRun run;
  if (out_fd_ < 0) {
    return run;
  }
  // Draining comes before waiting, because a tool with more output than a pipe holds can only end
  // if someone reads it. Output read before the limit stays in run.
  if (!Drain(out_fd_, err_fd_, run)) {
    ADD_FAILURE() << "tool output still open after the limit; tool killed";
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
    }
  }
  WaitForExit();
  // After a failed spawn status_ is still 0, which FillExit would report as a normal exit with
  // code 0.
  if (pid_ > 0) {
    FillExit(run, status_);
  }
  return run;
}

BackgroundTool::BackgroundTool(const std::string &name, const std::vector<std::string> &args,
                               const std::string &output_base, const std::string &fault)
    : out_path_(output_base + ".out"), err_path_(output_base + ".err") {
  SpawnFileActions actions;
  // Truncating matters when a base name is used again: PrintedWithin would otherwise find text
  // from the earlier run.
  actions.Open(STDOUT_FILENO, out_path_, O_WRONLY | O_CREAT | O_TRUNC);
  actions.Open(STDERR_FILENO, err_path_, O_WRONLY | O_CREAT | O_TRUNC);
  pid_ = SpawnTool(name, args, fault, actions);
  reaped_ = pid_ < 0;
}

// SIGTERM first: a player killed outright while it puts its wire in place
// would leave the temporary file behind, which the tests count as a fault.
BackgroundTool::~BackgroundTool() {
  if (reaped_) {
    return;
  }
  Send(SIGTERM);
  if (!EndedWithin(kEndGrace)) {
    Send(SIGKILL);
  }
  Reap(0);
}

// Also collects the child when it has ended, storing the status that Result reports later.
bool BackgroundTool::Running() {
  if (!reaped_) {
    Reap(WNOHANG);
  }
  return !reaped_;
}

bool BackgroundTool::PrintedWithin(const std::string &text, std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The whole file is read again each round, so text that arrives in several writes is still
  // found. The search comes before the deadline check, so even a zero limit gets one look.
  while (ReadText(out_path_).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool BackgroundTool::EndedWithin(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asks once more, so an end during the last sleep still counts.
  return !Running();
}

void BackgroundTool::Send(int signal_number) const {
  if (!reaped_) {
    ::kill(pid_, signal_number);
  }
}

ToolRun BackgroundTool::Stop(std::chrono::milliseconds kill_after) {
  Send(SIGTERM);
  if (!EndedWithin(kill_after)) {
    Send(SIGKILL);
  }
  return Result();
}

ToolRun BackgroundTool::Result() {
  if (!reaped_) {
    Reap(0);
  }
  ToolRun run;
  if (pid_ > 0) {
    FillExit(run, status_);
  }
  run.out = ReadText(out_path_);
  run.err = ReadText(err_path_);
  return run;
}

void BackgroundTool::Reap(int wait_flags) {
  pid_t done = WaitFor(pid_, status_, wait_flags);
  // 0 means still running under WNOHANG. An error also counts as reaped, since there is no child
  // left to wait for and the polling loops must stop.
  if (done == pid_ || done < 0) {
    reaped_ = true;
  }
}

}  // namespace simboard_test
