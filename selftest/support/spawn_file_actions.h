// posix_spawn's file actions, owned: what a spawned child's descriptors and
// directory become before it runs.
#pragma once

#include <spawn.h>

#include <string>

// Sets up a posix_spawn action list, appends to it and destroys it with the object. The child
// carries out the actions in the order they were added, so ChangeDirectory affects the relative
// paths of later Open calls. Copying is deleted because both copies would destroy the same list.
class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions &) = delete;
  SpawnFileActions &operator=(const SpawnFileActions &) = delete;

  // The mode 0644 counts only when flags contain O_CREAT.
  void Open(int fd, const std::string &path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0644);
  }
  void Duplicate(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  void ChangeDirectory(const std::string &dir) {
    posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
  }
  const posix_spawn_file_actions_t *Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};
