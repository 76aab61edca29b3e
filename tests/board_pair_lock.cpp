#include "board_pair_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

namespace {

struct HeldLock {
  int fd;
  bool writable;
};

// Locks stay held until the process ends, across the tests of a run.
std::map<std::string, HeldLock> &HeldLocks() {
  static std::map<std::string, HeldLock> held;
  return held;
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
int OpenLockFile(const std::string &path, bool &writable) {
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  writable = true;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0 && errno == EACCES) {
      writable = false;
      fd = open(path.c_str(), O_RDONLY | kFlags);
    }
    if (fd >= 0 || errno != ENOENT) {
      return fd;
    }
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd >= 0) {
      fchmod(fd, 0666);  // whoever runs next may write its pid too
      return fd;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

bool IsRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// "PID\n", then the temporary directory's path and "\n" when there is one.
void WriteHolder(int fd, const std::string &temp_dir) {
  const std::string record =
      std::to_string(getpid()) + "\n" + (temp_dir.empty() ? "" : temp_dir + "\n");
  if (ftruncate(fd, 0) == 0) {
    const ssize_t ignored = pwrite(fd, record.data(), record.size(), 0);
    static_cast<void>(ignored);  // the record only helps a later run
  }
}

std::string ReadRecord(int fd) {
  char text[4200] = {};
  const ssize_t size = pread(fd, text, sizeof text - 1, 0);
  return size > 0 ? std::string(text, static_cast<size_t>(size)) : std::string();
}

pid_t HolderOf(const std::string &record) { return static_cast<pid_t>(std::atol(record.c_str())); }

// The second line, without its line feed; "" when there is none.
std::string TempDirOf(const std::string &record) {
  const size_t start = record.find('\n');
  if (start == std::string::npos) {
    return "";
  }
  const size_t end = record.find('\n', start + 1);
  return end == std::string::npos ? "" : record.substr(start + 1, end - start - 1);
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
  if (HeldLocks().count(result.path) != 0) {
    result.held = true;
    return result;
  }
  bool writable = false;
  const int fd = OpenLockFile(result.path, writable);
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
    result.holder = HolderOf(ReadRecord(fd));
    close(fd);
    return result;
  }
  result.previous_temp_dir = TempDirOf(ReadRecord(fd));
  if (writable) {
    WriteHolder(fd, "");
  }
  HeldLocks()[result.path] = {fd, writable};
  result.held = true;
  result.newly_taken = true;
  return result;
}

void RecordTemporaryDirectory(const std::string &path) {
  for (const auto &[lock_path, lock] : HeldLocks()) {
    if (lock.writable) {
      WriteHolder(lock.fd, path);
    }
  }
}
