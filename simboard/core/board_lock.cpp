/*
 * Opens or creates the lock file and takes an exclusive flock on it without waiting; the lock
 * lasts while that open file does.
 */
#include "core/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/error.h"

namespace simboard {

BoardLock::BoardLock(const std::string &path, const std::string &board)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  if (!fd_.Valid()) {
    ThrowSystemError("cannot open " + path);
  }
  if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
    return;
  }
  // LOCK_NB reports a lock held elsewhere as EWOULDBLOCK, which is told apart from real failures.
  if (errno == EWOULDBLOCK) {
    throw ToolError(board + " is busy in another process");
  }
  ThrowSystemError("cannot lock " + path);
}

}  // namespace simboard
