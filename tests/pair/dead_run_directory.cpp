/*
 * Deletes one recorded directory tree once the path and then the entry found there have passed
 * their checks. The path is tested as text before anything is opened; after that, status check and
 * walk both start from one opened parent descriptor. The walk recurses, emptying a directory
 * before removing it, and collects what it could not remove with the reason. Whether the name
 * still exists afterwards decides between a full and a partial removal.
 */
#include "pair/dead_run_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "evidence/run_log_name.h"
#include "process/run_mark.h"

namespace {

// A directory entry as seen from its parent's descriptor, links not
// followed, with the mount it is on.
struct EntryStatus {
  bool found = false;
  struct statx status {};
};

EntryStatus StatusAt(int directory_fd, const char *name) {
  EntryStatus entry;
  entry.found = statx(directory_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                      STATX_TYPE | STATX_UID | STATX_INO | STATX_MNT_ID, &entry.status) == 0;
  return entry;
}

bool IsMountRoot(const struct statx &status) {
  return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Looks at the text of the path alone and returns the reason to refuse, or an empty string when
// there is none.
std::string NameCheck(const RecordedDirectory &directory, const DirectoryChecks &checks) {
  const std::string &path = directory.path;
  if (path.rfind(checks.temp_root, 0) != 0 ||
      !IsRunLogBaseName(checks.run_log_prefix, path.substr(checks.temp_root.size()))) {
    return "it is not a directory that a run makes in the temporary location " + checks.temp_root;
  }
  for (const auto &[live_path, pid] : checks.live_runs_directories) {
    if (live_path == path) {
      return "it is the temporary directory of a run that is still running (pid " +
             std::to_string(pid) + ")";
    }
  }
  return "";
}

std::string StatusCheck(const struct statx &status, const struct statx &parent,
                        const RecordedDirectory &directory) {
  if (S_ISLNK(status.stx_mode)) {
    return "it is a symbolic link";
  }
  if (!S_ISDIR(status.stx_mode)) {
    return "it is not a directory";
  }
  if (status.stx_uid != geteuid()) {
    return "it is owned by " + UserName(status.stx_uid);
  }
  // A bind mount within one filesystem keeps the device number, so the mount ids are compared too:
  // an entry on mount 31 below a parent on mount 30 is refused.
  if (IsMountRoot(status) || status.stx_mnt_id != parent.stx_mnt_id) {
    return "it is a mount point";
  }
  // A name can be reused after the run died: if the record gives inode 500 and the entry now has
  // 612, it is refused although path and owner match. The device is compared as well because inode
  // numbers are unique only within one filesystem.
  const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
  if (device != directory.device || status.stx_ino != directory.inode) {
    return "it is not the directory that run made (another one has its name now)";
  }
  return "";
}

class TreeRemoval {
 public:
  TreeRemoval(uint64_t mount, std::vector<std::string> &left) : mount_(mount), left_(left) {}

  // Removes name (a directory below parent_fd) with what it holds, as far as
  // it is this user's and on the same mount; path names it in what is left.
  void RemoveDirectory(int parent_fd, const char *name, const std::string &path) {
    // With O_NOFOLLOW and O_DIRECTORY this fails if the name has become a link since its status
    // was read. RemoveEntries takes over the descriptor and closes it on success and on failure.
    const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      Leave(path, std::strerror(errno));
      return;
    }
    RemoveEntries(fd, path);
    // A directory that is not empty gets no line of its own here; entries that the walk could not
    // remove have been named already.
    if (unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOTEMPTY && errno != EEXIST) {
      Leave(path, std::strerror(errno));
    }
  }

 private:
  void RemoveEntries(int fd, const std::string &path) {
    // On success the stream owns fd and closedir closes it; only the failure branch may close it
    // directly.
    DIR *listing = fdopendir(fd);
    if (listing == nullptr) {
      close(fd);
      Leave(path, std::strerror(errno));
      return;
    }
    while (const dirent *entry = readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        RemoveEntry(dirfd(listing), entry->d_name, path + "/" + entry->d_name);
      }
    }
    closedir(listing);
  }

  void RemoveEntry(int directory_fd, const char *name, const std::string &path) {
    const EntryStatus entry = StatusAt(directory_fd, name);
    if (!entry.found) {
      return;  // gone meanwhile
    }
    // Ownership is tested before the type, so another user's directory is not entered, even where
    // this user could delete from it.
    if (entry.status.stx_uid != geteuid()) {
      Leave(path, "owned by " + UserName(entry.status.stx_uid));
    } else if (S_ISDIR(entry.status.stx_mode) &&
               (IsMountRoot(entry.status) || entry.status.stx_mnt_id != mount_)) {
      Leave(path, "a mount point");
    } else if (S_ISDIR(entry.status.stx_mode)) {
      RemoveDirectory(directory_fd, name, path);
    } else if (unlinkat(directory_fd, name, 0) != 0) {
      Leave(path, std::strerror(errno));
    }
  }

  void Leave(const std::string &path, const std::string &why) {
    left_.push_back(path + " (" + why + ")");
  }

  uint64_t mount_;
  std::vector<std::string> &left_;
};

std::string ParentOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DirectoryRemoval RemoveDeadRunDirectory(const RecordedDirectory &directory,
                                        const DirectoryChecks &checks) {
  DirectoryRemoval removal;
  removal.refusal = NameCheck(directory, checks);
  if (!removal.refusal.empty()) {
    removal.outcome = DirectoryRemoval::Outcome::kRefused;
    return removal;
  }
  const std::string name = directory.path.substr(directory.path.find_last_of('/') + 1);
  const int parent_fd = open(ParentOf(directory.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EntryStatus parent;
  parent.found = statx(parent_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &parent.status) == 0;
  const EntryStatus entry = StatusAt(parent_fd, name.c_str());
  if (parent_fd < 0 || !entry.found) {
    if (parent_fd >= 0) {
      close(parent_fd);
    }
    return removal;  // gone: nothing to say
  }
  removal.refusal = StatusCheck(entry.status, parent.status, directory);
  if (!removal.refusal.empty()) {
    removal.outcome = DirectoryRemoval::Outcome::kRefused;
  } else {
    TreeRemoval(entry.status.stx_mnt_id, removal.left)
        .RemoveDirectory(parent_fd, name.c_str(), directory.path);
    // The outcome rests on this second look and not on left, which can be empty when an entry
    // added during the walk kept the directory in place.
    const bool remains = StatusAt(parent_fd, name.c_str()).found;
    removal.outcome =
        remains ? DirectoryRemoval::Outcome::kPartly : DirectoryRemoval::Outcome::kRemoved;
  }
  close(parent_fd);
  return removal;
}
