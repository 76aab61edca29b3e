#include "pair/pair_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

#include "pair/lock_holder.h"
#include "pair/run_record.h"
#include "process/started_children.h"

namespace {

struct HeldLock {
  int fd;
  int record_fd = -1;  // where this run's record goes; -1: nowhere
  bool kept = false;
};

// Locks stay held until the process ends, across the tests of a run.
std::map<std::string, HeldLock> &HeldLocks() {
  static std::map<std::string, HeldLock> held;
  return held;
}

std::optional<RecordedDirectory> &RecordedTempDir() {
  static std::optional<RecordedDirectory> directory;
  return directory;
}

bool IsDirectory(const char *path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

std::string LockPath(const BoardPair &pair) {
  return LockDirectory() + "/integ_test_zutvg_to_zur7-" + std::to_string(pair.tvg_type) + "." +
         std::to_string(pair.tvg_unit) + "-" + std::to_string(pair.r7_type) + "." +
         std::to_string(pair.r7_unit) + ".lock";
}

// The directory may be writable by everybody: links are not followed, and
// a file made by another user's run is still opened (read-only if need be;
// flock works on that too).
int OpenLockFile(const std::string &path) {
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0 && errno == EACCES) {
      fd = open(path.c_str(), O_RDONLY | kFlags);
    }
    if (fd >= 0 || errno != ENOENT) {
      return fd;
    }
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0644);
    if (fd >= 0) {
      fchmod(fd, 0644);  // whatever the umask: later runs of others read it
      return fd;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

struct stat StatusOf(int fd) {
  struct stat status {};
  fstat(fd, &status);
  return status;
}

bool IsRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The lock file when it is this user's and open for writing, else the
// user's record file beside it.
int RecordTarget(const std::string &path, int lock_fd) {
  const bool own_lock_file =
      IsOwnRecordFile(lock_fd) && (fcntl(lock_fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  return own_lock_file ? lock_fd : OpenOwnRecordFile(UserRecordPath(path, geteuid()));
}

std::string CurrentRecord() {
  RunRecord record;
  record.run = ThisRun();
  record.children = StartedChildren();
  record.temp_dir = RecordedTempDir();
  return FormatRunRecord(record);
}

void WriteRunRecords() {
  const std::string text = CurrentRecord();
  for (const auto &[path, lock] : HeldLocks()) {
    if (lock.kept && lock.record_fd >= 0) {
      WriteRecordText(lock.record_fd, text);
    }
  }
}

// A record of a run that still runs is never emptied (its lock file may
// have been replaced under it).
bool RecordsALiveRunAt(int fd) {
  const std::optional<RunRecord> record = ParseRunRecord(RecordTextAt(fd));
  return record && RecordsALiveRun(*record);
}

// This user's records that the new one replaces: emptied once judged.
void EmptyOwnRecordsBeside(const std::string &path, int target) {
  const struct stat target_status = StatusOf(target);
  const std::string own = UserRecordPath(path, geteuid());
  for (const std::string &other : {path, own}) {
    const int fd = open(other.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    if (IsOwnRecordFile(fd) && StatusOf(fd).st_ino != target_status.st_ino &&
        !RecordsALiveRunAt(fd)) {
      WriteRecordText(fd, "");
    }
    close(fd);
  }
}

}  // namespace

std::string LockDirectory() {
  for (const char *directory : {"/run/lock", "/var/lock"}) {
    if (IsDirectory(directory)) {
      return directory;
    }
  }
  return "/tmp";
}

std::string DescribePair(const BoardPair &pair) {
  return "TVG (type " + std::to_string(pair.tvg_type) + ") unit " + std::to_string(pair.tvg_unit) +
         " and R7 (type " + std::to_string(pair.r7_type) + ") unit " + std::to_string(pair.r7_unit);
}

PairLockResult HoldBoardPair(const BoardPair &pair) {
  PairLockResult result;
  result.path = LockPath(pair);
  const auto held = HeldLocks().find(result.path);
  if (held != HeldLocks().end() && held->second.kept) {
    result.held = true;
    return result;
  }
  const int fd = OpenLockFile(result.path);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  if (!IsRegularFile(fd)) {
    result.not_regular_file = true;
    close(fd);
    return result;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    result.error = errno == EWOULDBLOCK ? 0 : errno;
    result.holder = FlockHolder(fd);
    close(fd);
    return result;
  }
  result.records = ReadPairRecords(result.path, fd);
  HeldLocks()[result.path] = {fd};
  result.held = true;
  result.newly_taken = true;
  return result;
}

void KeepBoardPair(const std::string &path) {
  HeldLock &lock = HeldLocks().at(path);
  lock.record_fd = RecordTarget(path, lock.fd);
  lock.kept = true;
  if (lock.record_fd >= 0) {
    EmptyOwnRecordsBeside(path, lock.record_fd);
  }
  WriteRunRecords();
  ListenToStartedChildren(WriteRunRecords);
}

void LetGoOfBoardPair(const std::string &path) {
  const auto held = HeldLocks().find(path);
  if (held != HeldLocks().end() && !held->second.kept) {
    close(held->second.fd);
    HeldLocks().erase(held);
  }
}

void RecordTemporaryDirectory(const std::string &path) {
  struct stat status {};
  if (path.empty() || path.find('\n') != std::string::npos || lstat(path.c_str(), &status) != 0) {
    RecordedTempDir().reset();
  } else {
    RecordedTempDir() = RecordedDirectory{path, status.st_dev, status.st_ino};
  }
  WriteRunRecords();
}

void ForgetRunRecords() {
  ListenToStartedChildren(nullptr);
  for (const auto &[path, lock] : HeldLocks()) {
    if (lock.kept && lock.record_fd >= 0) {
      WriteRecordText(lock.record_fd, "");
    }
  }
}
