/*
 * Finds which pipes a child's start opened in this program, and which descendants still hold them.
 * A PipeSnapshot is taken before the start and OpenedSince is asked after it; the pipes are told
 * apart by inode. HoldersOf then looks for those inodes among the descriptors of living
 * descendants. ReapNamingExitPipeHolders uses this to name whoever kept the library's exit pipe
 * open when the child was reaped.
 */
#include "process/child_pipes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "process/child_end.h"
#include "process/proc_stat.h"
#include "process/session_processes.h"

namespace {

// Both ends of a pipe share one inode, so `read` is needed to tell which end this descriptor is.
struct OwnPipe {
  ino_t inode;
  bool read_without_blocking;
  bool read;
};

// Every descriptor of the program that is a pipe. The program has one
// thread, so nothing opens or closes one while it looks.
std::vector<OwnPipe> OwnPipes() {
  std::vector<OwnPipe> pipes;
  DIR *descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) {
    return pipes;
  }
  while (const dirent *entry = readdir(descriptors)) {
    char *end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    struct stat status {};
    // Skips "." and "..", which are not numbers, and the descriptor that opendir itself opened for
    // this listing.
    if (end == entry->d_name || *end != '\0' || fd == dirfd(descriptors) ||
        fstat(static_cast<int>(fd), &status) != 0 || !S_ISFIFO(status.st_mode)) {
      continue;
    }
    const int flags = fcntl(static_cast<int>(fd), F_GETFL);
    const bool read = (flags & O_ACCMODE) == O_RDONLY;
    pipes.push_back({status.st_ino, read && (flags & O_NONBLOCK) != 0, read});
  }
  closedir(descriptors);
  return pipes;
}

std::vector<ino_t> Inodes(const std::vector<OwnPipe> &pipes) {
  std::vector<ino_t> inodes;
  for (const OwnPipe &pipe : pipes) {
    inodes.push_back(pipe.inode);
  }
  return inodes;
}

bool Contains(const std::vector<ino_t> &inodes, ino_t inode) {
  return std::find(inodes.begin(), inodes.end(), inode) != inodes.end();
}

// "pipe:[1234]" for a descriptor of a pipe.
bool HoldsOneOf(pid_t pid, const std::vector<ino_t> &pipes) {
  const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
  DIR *descriptors = opendir(directory.c_str());
  if (descriptors == nullptr) {
    // A process that has ended, or whose descriptors may not be listed, counts as holding nothing.
    return false;
  }
  bool holds = false;
  while (const dirent *entry = readdir(descriptors)) {
    const std::string text = LinkTarget(directory + "/" + entry->d_name);
    // The 6 skips "pipe:[" and strtoull stops at the bracket, so "pipe:[1234]" is compared as
    // inode 1234.
    if (text.rfind("pipe:[", 0) == 0 &&
        Contains(pipes, static_cast<ino_t>(std::strtoull(text.c_str() + 6, nullptr, 10)))) {
      holds = true;
      break;
    }
  }
  closedir(descriptors);
  return holds;
}

}  // namespace

// Inodes are kept rather than descriptor numbers, since a number closed and opened again would
// look like an old pipe.
PipeSnapshot::PipeSnapshot() : before_(Inodes(OwnPipes())) {}

ChildPipes PipeSnapshot::OpenedSince() const {
  ChildPipes opened;
  for (const OwnPipe &pipe : OwnPipes()) {
    // Write ends are left out: the program reads from both kinds of pipe that ChildPipes lists.
    if (Contains(before_, pipe.inode) || !pipe.read) {
      continue;
    }
    (pipe.read_without_blocking ? opened.output : opened.library).push_back(pipe.inode);
  }
  return opened;
}

std::vector<pid_t> HoldersOf(const std::vector<ino_t> &pipes, const std::vector<pid_t> &spared) {
  std::vector<pid_t> holders;
  // Without pipes nothing can match, so the walk over the descendants is spared.
  if (pipes.empty()) {
    return holders;
  }
  for (pid_t pid : LivingDescendantsWithDaemons()) {
    if (std::find(spared.begin(), spared.end(), pid) == spared.end() && HoldsOneOf(pid, pipes)) {
      holders.push_back(pid);
    }
  }
  return holders;
}

// The child must have ended already. `holders` is left as it was unless the exit pipe was held,
// and the child's own pid is never named in it.
int ReapNamingExitPipeHolders(reproc_t *process, pid_t pid, const ChildPipes &pipes,
                              std::vector<StoppedProcess> &holders) {
  bool exit_pipe_held = false;
  const int status = ReapEnded(process, exit_pipe_held);
  if (exit_pipe_held) {
    holders = NamedProcesses(HoldersOf(pipes.library, {pid}));
  }
  return status;
}
