/*
 * Starts sleep processes that can outlive the tool, either as a plain child or as a daemon.
 * StartHelperSleep spawns sleep and returns without waiting for it. StartDaemonSleep forks a
 * middle process, which opens a new session, forks the daemon and exits; the daemon reports
 * through a pipe and then executes sleep. The tool reaps the middle process, then reads the report
 * to learn the pid and whether the exec worked.
 */
#include "core/leftover_processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "core/error.h"
#include "core/unique_fd.h"

extern char **environ;

namespace simboard {

namespace {

constexpr const char kSleep[] = "sleep";

// argv of `sleep SECONDS`, built before any fork.
class SleepCommand {
 public:
  explicit SleepCommand(long long seconds)
      : name_(kSleep),
        seconds_(std::to_string(seconds)),
        argv_{name_.data(), seconds_.data(), nullptr} {}
  SleepCommand(const SleepCommand &) = delete;
  SleepCommand &operator=(const SleepCommand &) = delete;

  char *const *Argv() { return argv_.data(); }

 private:
  // argv_ points into these two strings, so they must be declared, and thus built, before it. A
  // copied object would point into the strings of its source, hence the deleted copies.
  std::string name_;
  std::string seconds_;
  std::array<char *, 3> argv_;
};

class SpawnFileActions {
 public:
  SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions &) = delete;
  SpawnFileActions &operator=(const SpawnFileActions &) = delete;

  void DiscardStdio() {
    ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const posix_spawn_file_actions_t *Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// What the daemon tells the tool through a close-on-exec pipe: its pid, then
// an errno only when it could not become a daemon or exec sleep. End of file
// after the pid means the exec succeeded.
struct DaemonReport {
  pid_t pid = 0;
  int start_errno = 0;
};

void WriteQuietly(int fd, const void *data, std::size_t size) {
  while (::write(fd, data, size) < 0 && errno == EINTR) {
  }
}

// Only async-signal-safe calls from here on: this runs in a forked child.
// False, with errno set, when the daemon would still hold something of the
// tool.
bool DetachFromTool(int keep_fd) {
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0) {
    return false;
  }
  // Once stdio points at /dev/null, the two close_range calls drop the other descriptors on both
  // sides of keep_fd: with keep_fd 5 they cover 3 to 4 and 6 upwards. null_fd goes with them if it
  // lies above stdio.
  for (int stdio_fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::dup2(null_fd, stdio_fd) < 0) {
      return false;
    }
  }
  ::close_range(3, static_cast<unsigned>(keep_fd) - 1, 0);
  ::close_range(static_cast<unsigned>(keep_fd) + 1, ~0U, 0);
  // Leaving the tool's working directory keeps the daemon from holding that directory in use.
  return ::chdir("/") == 0;
}

[[noreturn]] void RunDaemon(int report_fd, char *const *argv) {
  // Above stdio, so that pointing stdio at /dev/null cannot overwrite it.
  int fd = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    ::_exit(127);
  }
  DaemonReport report;
  report.pid = ::getpid();
  // Sent before the exec, which replaces this code but keeps the pid, so the number is also that
  // of sleep.
  WriteQuietly(fd, &report.pid, sizeof report.pid);
  if (DetachFromTool(fd)) {
    ::execvp(argv[0], argv);
  }
  // Reached only when detaching or the exec failed, with errno still holding the reason.
  report.start_errno = errno;
  WriteQuietly(fd, &report.start_errno, sizeof report.start_errno);
  ::_exit(127);
}

[[noreturn]] void LeaveSessionAndForkDaemon(int report_fd, char *const *argv) {
  // setsid fails for a process group leader, which a freshly forked child is not. The second fork
  // then yields a daemon that does not lead the session and so cannot gain a controlling terminal.
  if (::setsid() < 0) {
    ::_exit(1);
  }
  pid_t daemon = ::fork();
  if (daemon < 0) {
    ::_exit(1);
  }
  if (daemon == 0) {
    RunDaemon(report_fd, argv);
  }
  ::_exit(0);
}

bool EndedWithZero(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

DaemonReport ReadReport(int fd) {
  DaemonReport report;
  char *into[] = {reinterpret_cast<char *>(&report.pid),
                  reinterpret_cast<char *>(&report.start_errno)};
  std::size_t sizes[] = {sizeof report.pid, sizeof report.start_errno};
  for (int part = 0; part < 2; ++part) {
    ssize_t got;
    do {
      got = ::read(fd, into[part], sizes[part]);
    } while (got < 0 && errno == EINTR);
    // A missing part keeps its default of 0. For the pid the caller takes that as failure, for
    // start_errno as success.
    if (got != static_cast<ssize_t>(sizes[part])) {
      break;
    }
  }
  return report;
}

}  // namespace

void StartHelperSleep(long long seconds, HelperOutput output) {
  SleepCommand command(seconds);
  SpawnFileActions actions;
  if (output == HelperOutput::discarded) {
    actions.DiscardStdio();
  }
  pid_t pid = -1;
  int failed = ::posix_spawnp(&pid, kSleep, actions.Get(), nullptr, command.Argv(), environ);
  if (failed != 0) {
    // posix_spawnp returns its error number, while ThrowSystemError reads errno.
    errno = failed;
    ThrowSystemError("cannot start sleep");
  }
}

pid_t StartDaemonSleep(long long seconds) {
  SleepCommand command(seconds);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ThrowSystemError("cannot make a pipe for the daemon");
  }
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  pid_t middle = ::fork();
  if (middle < 0) {
    ThrowSystemError("cannot fork the daemon");
  }
  if (middle == 0) {
    LeaveSessionAndForkDaemon(write_end.Get(), command.Argv());
  }
  // While the tool held its own write end open, ReadReport would never see end of file after a
  // successful exec and would block until sleep's end and beyond.
  write_end.Reset();
  bool forked = EndedWithZero(middle);
  DaemonReport report = ReadReport(read_end.Get());
  if (!forked || report.pid <= 0) {
    throw ToolError("cannot start the daemon");
  }
  if (report.start_errno != 0) {
    errno = report.start_errno;
    ThrowSystemError("cannot start sleep as a daemon");
  }
  return report.pid;
}

}  // namespace simboard
