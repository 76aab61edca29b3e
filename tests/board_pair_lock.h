// One run per board pair: an flock()ed file per pair in the system's lock
// directory. The kernel drops the lock when its holder dies, even by
// SIGKILL, so a lock can never go stale. A run keeps its pair's lock until
// it ends. The file holds the holder's pid and, while a test has one, its
// temporary directory: what a run that died leaves for the next to clean.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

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
  bool newly_taken = false;       // by this call, not earlier in the run
  std::string previous_temp_dir;  // what the last holder recorded
};

// Takes the pair's lock for the rest of the process, or says who has it.
PairLockResult HoldBoardPair(const BoardPair &pair);

// Records the directory ("" for none) in every lock the run holds.
void RecordTemporaryDirectory(const std::string &path);

// "TVG (type 169) unit 1 and R7 (type 163) unit 0".
std::string DescribePair(const BoardPair &pair);

// The directory the lock files are in: /run/lock, else /var/lock, else /tmp.
std::string LockDirectory();
