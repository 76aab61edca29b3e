// File systems a scenario mounts below its scratch directory: a small tmpfs
// to fill up, a read-only view of a directory. Only root may mount, and
// root is not stopped by file modes, so these are the way to a full or a
// read-only directory. The test process first moves into a mount namespace
// of its own, so that no mount outlives it, even when it dies; each mount is
// undone when its object goes, also when a check failed halfway.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

// Why this process cannot mount, or "" when it can.
std::string WhyMountsAreImpossible();

class ScratchMount {
 public:
  // A tmpfs of the given size on dir, which must exist.
  static ScratchMount Tmpfs(const std::string &dir, std::size_t bytes);
  // dir on itself, read-only.
  static ScratchMount ReadOnly(const std::string &dir);

  ~ScratchMount();
  ScratchMount(ScratchMount &&other) noexcept;
  ScratchMount(const ScratchMount &) = delete;
  ScratchMount &operator=(const ScratchMount &) = delete;
  ScratchMount &operator=(ScratchMount &&) = delete;

  // False after a failure (reported as a test failure).
  bool mounted() const { return !dir_.empty(); }

 private:
  explicit ScratchMount(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;  // empty when nothing is mounted
};

// Fills the file system that holds dir until bytes_left remain free (0:
// until a write fails for want of space).
void FillUpTo(const std::string &dir, std::size_t bytes_left);

}  // namespace e2e
