// Processes that a tool left behind in the run's session when it ended (a
// helper started with '&', the real player under a wrapper that does not
// exec): stopped like a tool (terminate, grace period, kill) and reaped, so
// that nothing outlives the run. Daemons, which left the session, stay.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "output_pump.h"

struct StoppedProcess {
  pid_t pid;
  std::string command_line;
};

// Stops every descendant of the program outside the `spared` subtrees and
// reaps those that became its children; `watched` keep being read meanwhile.
// `grace_from` is when the grace period began (a signal may have asked the
// processes to terminate earlier).
std::vector<StoppedProcess> StopLeftovers(
    const std::vector<pid_t> &spared, const std::vector<WatchedChild *> &watched,
    std::chrono::steady_clock::time_point grace_from = std::chrono::steady_clock::now());
