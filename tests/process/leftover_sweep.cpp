#include "process/leftover_sweep.h"

#include <signal.h>

#include <algorithm>
#include <map>
#include <set>

#include "process/run_wait.h"
#include "process/session_processes.h"
#include "process/termination_grace.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// After SIGKILL the kernel ends a process promptly; this only bounds a
// process stuck in the kernel, which nothing here could stop anyway.
constexpr milliseconds kKillSettling{2000};
constexpr milliseconds kFirstLook{5};
constexpr milliseconds kLongestLook{100};
// A helper caught in the middle of its exec has no arguments yet; it is
// given this long to get them, so that the log can name it.
constexpr milliseconds kNamingDelay{200};
// How long a helper may take to leave the session once its tool has ended.
constexpr milliseconds kDetachingDelay{200};

}  // namespace

std::vector<StoppedProcess> StopProcesses(const LivingProcesses &living,
                                          const std::vector<WatchedChild *> &watched,
                                          steady_clock::time_point grace_from) {
  std::vector<StoppedProcess> stopped;
  std::set<pid_t> asked;
  std::map<pid_t, steady_clock::time_point> unnamed_since;
  const steady_clock::time_point kill_at = grace_from + milliseconds(kTerminateGraceMs);
  milliseconds look = kFirstLook;
  for (;;) {
    const std::vector<pid_t> now_living = living();
    const steady_clock::time_point now = steady_clock::now();
    if (now_living.empty() || now >= kill_at + kKillSettling) {
      return stopped;
    }
    for (pid_t pid : now_living) {
      if (asked.count(pid) == 0) {
        const auto first_seen = unnamed_since.emplace(pid, now).first->second;
        if (ArgumentsOf(pid).empty() && now < first_seen + kNamingDelay && now < kill_at) {
          continue;
        }
        asked.insert(pid);
        stopped.push_back({pid, CommandLineOf(pid)});
        kill(pid, SIGTERM);
      }
      if (now >= kill_at) {
        kill(pid, SIGKILL);
      }
    }
    WaitAWhileOrEndTheRun(watched, now >= kill_at ? kFirstLook : TimeLeft(kill_at, look));
    look = std::min(look * 2, kLongestLook);
  }
}

std::vector<StoppedProcess> StopLeftovers(const std::vector<pid_t> &spared,
                                          const std::vector<WatchedChild *> &watched,
                                          steady_clock::time_point grace_from) {
  return StopProcesses([&spared] { return LivingAfterReaping(spared); }, watched, grace_from);
}

void LetDetachingHelpersLeave(const std::vector<pid_t> &spared,
                              const std::vector<WatchedChild *> &watched) {
  const steady_clock::time_point until = steady_clock::now() + kDetachingDelay;
  while (!LivingAfterReaping(spared).empty() && steady_clock::now() < until) {
    WaitAWhileOrEndTheRun(watched, TimeLeft(until, kFirstLook));
  }
}

std::vector<StoppedProcess> NamedProcesses(const std::vector<pid_t> &pids) {
  std::vector<StoppedProcess> named;
  for (pid_t pid : pids) {
    named.push_back({pid, CommandLineOf(pid)});
  }
  return named;
}

std::vector<pid_t> Joined(std::vector<pid_t> pids, const std::vector<pid_t> &more) {
  for (pid_t pid : more) {
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) {
      pids.push_back(pid);
    }
  }
  return pids;
}
