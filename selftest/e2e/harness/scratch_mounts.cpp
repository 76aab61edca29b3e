/*
 * Puts a tmpfs or a read-only bind view on a directory and undoes it through the object it
 * returns. Both factories enter the private namespace first, then mount, and hand the directory to
 * an object whose non-empty dir_ stands for one mount to undo. A failure is reported to the test
 * and gives an object with an empty dir_, so callers check mounted() before they rely on it.
 * FillUpTo shares no state with them: it measures the free space and writes one file.
 */
#include "scratch_mounts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

namespace {

// Once per process: later mounts stay in this namespace.
bool InPrivateMountNamespace() {
  // The static keeps the first result: after a failed entry, later calls return false without
  // trying or reporting again.
  static const bool entered = [] {
    // A new namespace may still share mount events with the one it was copied from; making the
    // whole tree private keeps later mounts from spreading back.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ADD_FAILURE() << "cannot enter a mount namespace of its own: " << std::strerror(errno);
      return false;
    }
    return true;
  }();
  return entered;
}

// Returns success as a bool, so the factories can chain it behind the namespace step with ||:
// without a private namespace, no mount is tried.
bool Mounted(const char *what, int result, const std::string &dir) {
  if (result != 0) {
    ADD_FAILURE() << "cannot mount " << what << " on " << dir << ": " << std::strerror(errno);
  }
  return result == 0;
}

}  // namespace

std::string WhyMountsAreImpossible() {
  return geteuid() == 0 ? "" : "only root may mount the file systems this scenario needs";
}

ScratchMount ScratchMount::Tmpfs(const std::string &dir, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  if (!InPrivateMountNamespace() ||
      !Mounted("a tmpfs",
               mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()), dir)) {
    return ScratchMount("");
  }
  return ScratchMount(dir);
}

ScratchMount ScratchMount::ReadOnly(const std::string &dir) {
  // Two steps are needed because the first bind does not apply a read-only flag. The remount with
  // MS_BIND then changes this view alone, not the file system under it.
  if (!InPrivateMountNamespace() ||
      !Mounted("a view", mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), dir)) {
    return ScratchMount("");
  }
  // Owns the bind mount from here on, so a failed remount below still unmounts it on return.
  ScratchMount view(dir);
  if (!Mounted("a read-only view",
               mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
               dir)) {
    return ScratchMount("");
  }
  return view;
}

ScratchMount::ScratchMount(ScratchMount &&other) noexcept : dir_(std::move(other.dir_)) {
  // A moved-from string has no guaranteed value; clearing it leaves one owner to unmount.
  other.dir_.clear();
}

ScratchMount::~ScratchMount() {
  // MNT_DETACH takes the mount out of the tree even while something still uses it, where a plain
  // unmount would fail as busy.
  if (!dir_.empty() && umount2(dir_.c_str(), MNT_DETACH) != 0) {
    ADD_FAILURE() << "cannot unmount " << dir_ << ": " << std::strerror(errno);
  }
}

void FillUpTo(const std::string &dir, std::size_t bytes_left) {
  struct statvfs space {};
  ASSERT_EQ(0, statvfs(dir.c_str(), &space)) << dir << ": " << std::strerror(errno);
  // For example, 256 free blocks of 4096 bytes are 1048576; with 65536 to be left, 983040 are
  // written, in 240 full blocks.
  const std::size_t available = space.f_bavail * space.f_frsize;
  ASSERT_GE(available, bytes_left) << dir;
  const std::string path = dir + "/filler";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  const std::vector<char> block(space.f_frsize, 'x');
  for (std::size_t to_fill = available - bytes_left; to_fill > 0;) {
    const ssize_t written = write(fd, block.data(), std::min(to_fill, block.size()));
    if (written <= 0) {
      break;  // no space left
    }
    to_fill -= static_cast<std::size_t>(written);
  }
  close(fd);
}

}  // namespace e2e
