// A run's record of itself beside its board pair's lock: which run it is,
// the children it has started and not yet reaped, and the temporary
// directory of the running test. A run that dies without its clean-up
// leaves it for the next run on the pair, which acts on it only when it can
// prove the run and what it names are gone or its own.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "process/run_mark.h"
#include "process/started_children.h"

struct RecordedDirectory {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

struct RunRecord {
  RunIdentity run;
  std::vector<StartedChild> children;
  std::optional<RecordedDirectory> temp_dir;
};

// The record's text: one item a line, closed by an "end" line, so that a
// record cut short (a write that a kill interrupted) is never taken whole.
std::string FormatRunRecord(const RunRecord &record);

// Nothing for a text that is not a whole record.
std::optional<RunRecord> ParseRunRecord(const std::string &text);

// The recorded run is still running: the same process, in this boot.
bool RecordsALiveRun(const RunRecord &record);
