#include "process/handler_safe_end.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxChildren = kMaxListedChildren;
constexpr int kMaxDepth = 16;
constexpr int kRounds = 200;
constexpr long kRoundNanoseconds = 5000000;

// The pids in /proc/PID/task/PID/children, the kernel's list of the
// children the process's main thread started (the program has one thread).
int ReadChildren(pid_t pid, pid_t (&children)[kMaxChildren]) noexcept {
  char number[16];
  char path[64] = "/proc/";
  std::strcat(path, DecimalText(pid, number));
  std::strcat(path, "/task/");
  std::strcat(path, number);
  std::strcat(path, "/children");
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  char text[kMaxChildren * 8];  // pids have at most 7 digits
  ssize_t size = 0;
  for (ssize_t count = 1; count > 0 && size < static_cast<ssize_t>(sizeof text);) {
    count = read(fd, text + size, sizeof text - static_cast<size_t>(size));
    size += count > 0 ? count : 0;
  }
  close(fd);
  int found = 0;
  long value = -1;
  for (ssize_t at = 0; at <= size && found < kMaxChildren; ++at) {
    const char c = at < size ? text[at] : ' ';
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (value >= 0) {
      children[found++] = static_cast<pid_t>(value);
      value = -1;
    }
  }
  return found;
}

// Written only with the handlers' signals in mind: the count is set last.
pid_t held[kMaxChildren];
std::atomic<int> held_count{0};

bool IsHeld(pid_t pid) noexcept {
  const int count = held_count.load();
  for (int index = 0; index < count; ++index) {
    if (held[index] == pid) {
      return true;
    }
  }
  return false;
}

// A child of the program in a session of its own came to it when its parent
// ended: a daemon, unless the run holds it as its own. Below the program's
// children, every process is the run's, whatever its session.
bool IsDaemon(pid_t parent, pid_t child) noexcept {
  return parent == getpid() && getsid(child) != getsid(0) && !IsHeld(child);
}

// Kills pid's descendants but the daemons, deepest first; true when it found
// one to kill.
bool KillSubtree(pid_t pid, int depth) noexcept {
  pid_t children[kMaxChildren];
  const int count = depth < kMaxDepth ? ReadChildren(pid, children) : 0;
  bool killed = false;
  for (int index = 0; index < count; ++index) {
    if (!IsDaemon(pid, children[index])) {
      killed = KillSubtree(children[index], depth + 1) || killed;
      killed = kill(children[index], SIGKILL) == 0 || killed;
    }
  }
  return killed;
}

void ReapEndedChildren() noexcept {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

int ReadOwnChildren(pid_t (&children)[kMaxListedChildren]) noexcept {
  return ReadChildren(getpid(), children);
}

void HoldForHandlers(const pid_t *pids, int count) noexcept {
  held_count.store(0);
  const int kept = count < kMaxChildren ? count : kMaxChildren;
  for (int index = 0; index < kept; ++index) {
    held[index] = pids[index];
  }
  held_count.store(kept);
}

void KillProcessTree(pid_t pid) noexcept {
  KillSubtree(pid, 0);
  kill(pid, SIGKILL);
}

const char *DecimalText(long value, char *buffer) noexcept {
  char digits[24];
  int count = 0;
  unsigned long rest = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  int at = 0;
  if (value < 0) {
    buffer[at++] = '-';
  }
  while (count > 0) {
    buffer[at++] = digits[--count];
  }
  buffer[at] = '\0';
  return buffer;
}

SignalName::SignalName(int signal_number) noexcept {
  char number[16];
  const char *abbreviation = sigabbrev_np(signal_number);
  const char *const parts[] = {"signal ", DecimalText(signal_number, number), " (SIG",
                               abbreviation == nullptr ? "?" : abbreviation, ")"};
  size_t used = 0;
  for (const char *part : parts) {
    const size_t size = std::min(std::strlen(part), sizeof text_ - 1 - used);
    std::memcpy(text_ + used, part, size);
    used += size;
  }
}

void KillDescendantsFromHandler() noexcept {
  const int saved_errno = errno;
  const timespec pause{0, kRoundNanoseconds};
  for (int round = 0; round < kRounds && KillSubtree(getpid(), 0); ++round) {
    ReapEndedChildren();
    nanosleep(&pause, nullptr);
  }
  ReapEndedChildren();
  errno = saved_errno;
}

void WriteTexts(int fd, const char *const texts[]) noexcept {
  for (const char *const *text = texts; *text != nullptr; ++text) {
    const ssize_t ignored = write(fd, *text, std::strlen(*text));
    static_cast<void>(ignored);
  }
}

void WriteToStandardError(const char *const texts[]) noexcept { WriteTexts(STDERR_FILENO, texts); }

void DieBySignal(int signal_number) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}
