// What a run that died without its clean-up (SIGKILL, a power cut of its
// host's session) left on its board pair: processes of the six board tools,
// started from this run's tool directory with this pair's units, that no
// live run owns, with everything they started; and the temporary directory
// the dead run recorded beside the pair's lock. The next run that takes the
// lock stops and removes them before its first tool, and never runs beside
// them.
#pragma once

#include <string>
#include <vector>

#include "leftover_sweep.h"

struct PairUnitTexts {
  std::string tvg;
  std::string r7;
};

struct UnstoppedProcess {
  StoppedProcess process;
  int error;  // errno of the signal, or ETIMEDOUT when it outlived the kill
};

struct DeadRunCleanUp {
  std::vector<StoppedProcess> stopped;
  std::vector<UnstoppedProcess> unstopped;
};

// Stops the dead run's processes (terminate, grace period, kill).
DeadRunCleanUp StopDeadRunLeftovers(const PairUnitTexts &units, const std::string &dead_temp_dir);

// Removes a recorded directory when it is one a run of this program makes
// in `temp_root` (a lock file anybody can write must not name any other);
// returns whether it removed one.
bool RemoveDeadRunDirectory(const std::string &temp_root, const std::string &directory);
