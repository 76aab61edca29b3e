// What a run that died without its clean-up (SIGKILL, a crash) left on its
// board pair, found by proof alone: a record that only its user could have
// written, of a run that no longer runs, names its children by pid and start
// time, and every process it started carries its mark. Of those, what is
// this user's is stopped (the player's whole family, and the rest but the
// daemons) and its temporary directory removed; what is another user's is
// not touched, and the pair is not used beside it. Nothing is ever taken for
// a dead run's by its name, its directory or its arguments. Every stop,
// removal and refusal is said, with its reason.
#pragma once

#include <string>
#include <vector>

#include "pair/dead_run_directory.h"
#include "pair/record_files.h"
#include "process/identified_stop.h"

struct DeadRunCleanUp {
  std::vector<std::string> lines;  // in the order things were done
  // Processes of a dead run that this run may not stop: the pair is not
  // to be used beside them.
  std::vector<std::string> not_stopped;
  // Every process named in the lines, for what looks at the pair next.
  std::vector<pid_t> named;
};

DeadRunCleanUp CleanUpAfterDeadRuns(const std::vector<FoundRecord> &records,
                                    const DirectoryChecks &checks);

// The temporary directories of the live runs that the trusted records name.
std::vector<std::pair<std::string, pid_t>> LiveRunsDirectories(
    const std::vector<FoundRecord> &records);
