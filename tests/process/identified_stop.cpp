/*
 * Ends processes that need not be the program's children, so it waits on a pidfd for each instead
 * of reaping them. Each process in turn is opened, checked and sent SIGTERM. Those that took the
 * signal share one grace period, and the survivors are killed and waited for once more. A target
 * keeps its pidfd open through both waits, and it is closed when the result is recorded.
 */
#include "process/identified_stop.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "process/termination_grace.h"

namespace {

constexpr int kKillSettlingMs = 2000;

struct Target {
  IdentifiedProcess process;
  int pidfd;
};

int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int SignalThrough(int pidfd, int signal_number) {
  return syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0) == 0 ? 0 : errno;
}

// Waits until every target has ended or the time is up; the ended ones are
// moved to `ended`.
void WaitForEnds(std::vector<Target> &targets, int at_most_ms, std::vector<Target> &ended) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(at_most_ms);
  while (!targets.empty() && std::chrono::steady_clock::now() < until) {
    std::vector<pollfd> watched;
    for (const Target &target : targets) {
      watched.push_back({target.pidfd, POLLIN, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // A poll cut short by a signal leaves every revents at zero, so all targets count as living
    // and the loop polls again for the time left.
    poll(watched.data(), watched.size(), static_cast<int>(std::max<long>(left.count(), 0)));
    std::vector<Target> living;
    for (size_t index = 0; index < targets.size(); ++index) {
      (watched[index].revents != 0 ? ended : living).push_back(targets[index]);
    }
    targets.swap(living);
  }
}

// The pidfd refers to whatever has the pid when it is opened: the identity
// is checked once more after the open.
int Terminate(const IdentifiedProcess &process, int &pidfd) {
  pidfd = OpenPidfd(process.identity.pid);
  if (pidfd < 0) {
    return errno;
  }
  // A mismatch is reported as ESRCH with the pidfd left open, for the caller to close.
  if (!StillRunning(process.identity)) {
    return ESRCH;
  }
  return SignalThrough(pidfd, SIGTERM);
}

}  // namespace

IdentifiedStop StopIdentifiedProcesses(const std::vector<IdentifiedProcess> &processes) {
  IdentifiedStop stop;
  std::vector<Target> targets;
  for (const IdentifiedProcess &process : processes) {
    Target target{process, -1};
    const int error = Terminate(process, target.pidfd);
    if (error == 0) {
      targets.push_back(target);
      continue;
    }
    // ESRCH means the process is gone or its pid now names another, so it goes in neither list.
    if (error != ESRCH) {
      stop.unstopped.push_back({process, error});
    }
    if (target.pidfd >= 0) {
      close(target.pidfd);
    }
  }
  std::vector<Target> ended;
  WaitForEnds(targets, kTerminateGraceMs, ended);
  // The first wait has left just the survivors in targets; ended keeps growing over both waits.
  for (const Target &target : targets) {
    SignalThrough(target.pidfd, SIGKILL);
  }
  WaitForEnds(targets, kKillSettlingMs, ended);
  for (const Target &target : ended) {
    stop.stopped.push_back(target.process);
    close(target.pidfd);
  }
  for (const Target &target : targets) {
    stop.unstopped.push_back({target.process, ETIMEDOUT});
    close(target.pidfd);
  }
  return stop;
}
