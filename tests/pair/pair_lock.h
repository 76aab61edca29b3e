// One run per board pair: an flock()ed file per pair in the system's lock
// directory. The kernel drops the lock when its holder dies, even by
// SIGKILL, so a lock can never go stale. A run keeps its pair's lock until
// it ends. While it holds it, the run keeps its record (run_record.h) in the
// lock file, if the file is its user's, or else in its user's record file
// beside it: what a run that died leaves for the next one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pair/record_files.h"

struct BoardPair {
  int32_t tvg_type;
  int32_t tvg_unit;
  int32_t r7_type;
  int32_t r7_unit;
};

struct PairLockResult {
  bool held = false;
  std::string path;
  pid_t holder = 0;  // the run holding it, when another one does
  int error = 0;     // errno when the lock file could not be used
  bool not_regular_file = false;
  bool newly_taken = false;  // by this call, not earlier in the run
  // What earlier runs recorded, when newly taken: to be judged before the
  // lock is kept, since this run's record replaces the dead run's.
  std::vector<FoundRecord> records;
};

// Takes the pair's lock, or says who has it. A lock newly taken is this
// run's only once KeepBoardPair is called; until then nothing is written.
PairLockResult HoldBoardPair(const BoardPair &pair);

// Keeps the lock for the rest of the run and starts this run's record; the
// records of this user's runs that it replaces are emptied.
void KeepBoardPair(const std::string &path);

// Gives up a lock newly taken: the next test takes it again and looks at
// the same records.
void LetGoOfBoardPair(const std::string &path);

// Records the test's temporary directory ("" for none) in the run's records.
void RecordTemporaryDirectory(const std::string &path);

// The run ends cleanly: its records are emptied, so the next run finds
// nothing to clean up.
void ForgetRunRecords();

// "TVG (type 169) unit 1 and R7 (type 163) unit 0".
std::string DescribePair(const BoardPair &pair);

// The directory the lock files are in: /run/lock, else /var/lock, else /tmp.
std::string LockDirectory();
