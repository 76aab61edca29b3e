/*
 * Answers questions about descriptors, processes, children and executables from the entries of
 * /proc. The directory listings go through NumberedEntries, which keeps the numeric names and
 * throws when the directory cannot be opened, so ChildrenOf and OpenDescriptorsOf throw for a
 * process that has gone. ReadProcText instead returns whatever it could read, possibly nothing.
 * ProcessesRunningFrom filters the ids of ProcessIds by executable, and KillProcesses takes its
 * result.
 */
#include "process_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

bool IsNumber(const char *name) {
  for (const char *c = name; *c != '\0'; ++c) {
    if (std::isdigit(static_cast<unsigned char>(*c)) == 0) {
      return false;
    }
  }
  // The loop accepts an empty name, so it is refused here; "." and "self" already failed at their
  // first character.
  return *name != '\0';
}

// The numeric entry names of a directory, and the descriptor that was open
// for the listing meanwhile.
struct Listing {
  std::vector<long> numbers;
  long own_descriptor;
};

Listing NumberedEntries(const char *directory) {
  DIR *stream = opendir(directory);
  if (stream == nullptr) {
    throw std::runtime_error(std::string("cannot list ") + directory);
  }
  // The descriptor number has to be taken while the stream is open. In /proc/self/fd the listing
  // shows up as an entry of its own, and OpenDescriptors drops it by this number; after closedir
  // it serves for comparison only.
  Listing listing{{}, dirfd(stream)};
  while (const dirent *entry = readdir(stream)) {
    if (IsNumber(entry->d_name)) {
      listing.numbers.push_back(std::strtol(entry->d_name, nullptr, 10));
    }
  }
  closedir(stream);
  return listing;
}

}  // namespace

std::set<int> OpenDescriptors() {
  const Listing listing = NumberedEntries("/proc/self/fd");
  std::set<int> descriptors;
  for (const long fd : listing.numbers) {
    if (fd != listing.own_descriptor) {
      descriptors.insert(static_cast<int>(fd));
    }
  }
  return descriptors;
}

std::set<int> OpenDescriptorsOf(pid_t pid) {
  const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
  std::set<int> descriptors;
  // The descriptor used for listing is open in this process, not in the other one, so nothing is
  // left out here.
  for (const long fd : NumberedEntries(directory.c_str()).numbers) {
    descriptors.insert(static_cast<int>(fd));
  }
  return descriptors;
}

std::string ReadProcText(const std::string &path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return text;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // 0 is the end of the file; a negative count is an error other than EINTR, and the text read
    // before it is kept.
    if (count <= 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(count));
  }
  close(fd);
  return text;
}

std::vector<pid_t> ProcessIds() {
  std::vector<pid_t> ids;
  for (const long pid : NumberedEntries("/proc").numbers) {
    ids.push_back(static_cast<pid_t>(pid));
  }
  return ids;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::vector<pid_t> children;
  for (const long task : NumberedEntries(tasks.c_str()).numbers) {
    std::ifstream list(tasks + "/" + std::to_string(task) + "/children");
    // A thread that ended since the listing leaves a stream that failed to open, so the loop adds
    // nothing for it.
    for (long child = 0; list >> child;) {
      children.push_back(static_cast<pid_t>(child));
    }
  }
  return children;
}

namespace fs = std::filesystem;

std::vector<ProcessSeen> ProcessesRunningFrom(const std::string &dir) {
  // The closing slash keeps siblings out: for dir "/tmp/a", the program "/tmp/ab/x" does not begin
  // with "/tmp/a/".
  const std::string prefix = dir + "/";
  std::vector<ProcessSeen> seen;
  for (const pid_t pid : ProcessIds()) {
    std::error_code unreadable;  // gone meanwhile, a zombie, or not ours
    const std::string exe =
        fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", unreadable).string();
    if (!unreadable && exe.compare(0, prefix.size(), prefix) == 0) {
      seen.push_back({pid, exe});
    }
  }
  return seen;
}

void KillProcesses(const std::vector<ProcessSeen> &processes) {
  for (const ProcessSeen &process : processes) {
    kill(process.pid, SIGKILL);
  }
}
