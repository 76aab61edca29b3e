// The removal of the temporary directory that a dead run recorded. Only a
// directory proven to be that run's is touched: the one its record names,
// a real directory (no link) of this user's, directly under the temporary
// location with a run's name, the very directory the run made (its device
// and inode), not a mount point and not a live run's. The walk never
// follows a link and never crosses into another mount, and leaves what is
// not this user's; what it leaves is named.
#pragma once

#include <string>
#include <vector>

#include "pair/run_record.h"

struct DirectoryRemoval {
  enum class Outcome { kGone, kRemoved, kRefused, kPartly } outcome = Outcome::kGone;
  std::string refusal;            // why it was not touched
  std::vector<std::string> left;  // what a partial removal left, and why
};

struct DirectoryChecks {
  std::string temp_root;       // the temporary location, as googletest gives it
  std::string run_log_prefix;  // the prefix of a run's directory name
  // Directories that live runs recorded, with the pid of each run.
  std::vector<std::pair<std::string, pid_t>> live_runs_directories;
};

DirectoryRemoval RemoveDeadRunDirectory(const RecordedDirectory &directory,
                                        const DirectoryChecks &checks);
