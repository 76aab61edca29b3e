// Processes that a tool or the player left behind when it ended (a helper
// started with '&', the real player under a wrapper that does not exec):
// stopped like a tool (terminate, grace period, kill) and reaped, so that
// nothing outlives the run. Daemons, which left the session after their
// parent had ended, stay.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "process/output_pump.h"

struct StoppedProcess {
  pid_t pid;
  std::string command_line;
};

// The processes to stop as they are now; asked again at every look.
using LivingProcesses = std::function<std::vector<pid_t>()>;

// Stops every process `living` names, each named when it is first asked to
// end, and reaps those that became the program's children; `watched` keep
// being read meanwhile. `grace_from` is when the grace period began (a
// signal may have asked the processes to terminate earlier).
std::vector<StoppedProcess> StopProcesses(
    const LivingProcesses &living, const std::vector<WatchedChild *> &watched,
    std::chrono::steady_clock::time_point grace_from = std::chrono::steady_clock::now());

// StopProcesses of every descendant of the program outside the `spared`
// subtrees.
std::vector<StoppedProcess> StopLeftovers(
    const std::vector<pid_t> &spared, const std::vector<WatchedChild *> &watched,
    std::chrono::steady_clock::time_point grace_from = std::chrono::steady_clock::now());

// A helper that detaches as its tool ends (`setsid cmd &` just before the
// exit) is still in the run's session for a moment: when there are
// leftovers, they get a short while to leave it and become daemons.
void LetDetachingHelpersLeave(const std::vector<pid_t> &spared,
                              const std::vector<WatchedChild *> &watched);

// Each pid with its command line as it is now.
std::vector<StoppedProcess> NamedProcesses(const std::vector<pid_t> &pids);

// `more` after `pids`, without repeats.
std::vector<pid_t> Joined(std::vector<pid_t> pids, const std::vector<pid_t> &more);
