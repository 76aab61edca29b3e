// Stopping processes that are known only by identity, not as the program's
// children (what a dead run left): through pidfds, opened only once the
// process at the pid is proven to be the one named, so that a pid reused
// meanwhile is never signalled.
#pragma once

#include <string>
#include <vector>

#include "process/run_mark.h"

struct IdentifiedProcess {
  ProcessIdentity identity;
  std::string command_line;
};

struct UnstoppedProcess {
  IdentifiedProcess process;
  int error;  // errno of the signal, or ETIMEDOUT when it outlived the kill
};

struct IdentifiedStop {
  std::vector<IdentifiedProcess> stopped;
  std::vector<UnstoppedProcess> unstopped;
};

// Terminates each, kills what outlives the grace period, and waits a while
// for the kills; one already gone counts for neither list.
IdentifiedStop StopIdentifiedProcesses(const std::vector<IdentifiedProcess> &processes);
