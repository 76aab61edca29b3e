/*
 * Lays out a private tree with a copied run directory, a host directory and a temporary location,
 * which tests may alter through the methods here. A child learns of the last two through
 * environment(), which has to be passed to it when it is started. The destructor kills what still
 * runs from the tree and then deletes it.
 */
#include "scratch_run.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "process_listing.h"
#include "run_directory_copy.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path &path, const std::string &text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Flushing here brings a late write error to light; the stream's destructor would drop it
  // silently.
  if (!file.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Entries are matched by prefix: "SIMBOARD_" and "GTEST_" cover whole families of variables, while
// the "=" in "TEST_TMPDIR=" limits that one to a single name.
bool IsReplaced(const std::string &entry) {
  for (const char *prefix : {"SIMBOARD_", "TEST_TMPDIR=", "GTEST_"}) {
    if (entry.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

ScratchRun::ScratchRun(const std::string &prefix) : root_(MakePrivateDirectory(prefix).string()) {
  // No destructor runs for an object whose constructor threw, so a half-made tree has to be
  // removed here.
  try {
    CopyRunDirectory(run_dir());
    fs::create_directory(host_dir());
    fs::create_directory(temp_location());
  } catch (...) {
    fs::remove_all(root_);
    throw;
  }
}

ScratchRun::~ScratchRun() {
  // Programs go first, as a running one could still create files during the removal. Matching by
  // path works because root_ has its symbolic links resolved, as the targets of /proc/PID/exe
  // have.
  KillProcesses(ProcessesRunningFrom(root_));
  // The overload with an error_code reports a failed removal without throwing, which a destructor
  // must not do.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchRun::program() const { return run_dir() + "/" + PROGRAM_NAME; }

std::vector<std::string> ScratchRun::environment() const {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    // Inherited values are dropped before the new ones are added; with two entries of one name,
    // getenv could find the old one.
    if (!IsReplaced(*entry)) {
      entries.emplace_back(*entry);
    }
  }
  entries.push_back("SIMBOARD_HOST_DIR=" + host_dir());
  entries.push_back("TEST_TMPDIR=" + temp_location() + "/");
  return entries;
}

void ScratchRun::DescribeHost(const std::string &host_conf) const {
  WriteText(host_dir() + "/host.conf", host_conf);
}

void ScratchRun::RemoveFromRunDir(const std::string &name) const {
  // Removing a name that does not exist is no error.
  fs::remove(fs::path(run_dir()) / name);
}

void ScratchRun::RenameInRunDir(const std::string &from, const std::string &to) const {
  fs::rename(fs::path(run_dir()) / from, fs::path(run_dir()) / to);
}

void ScratchRun::WriteScript(const std::string &name, const std::string &text) const {
  const fs::path path = fs::path(run_dir()) / name;
  WriteText(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::vector<pid_t> ScratchRun::Daemons() const {
  // Without a daemon.pid the stream fails and the list is empty.
  std::ifstream lines(host_dir() + "/daemon.pid");
  std::vector<pid_t> daemons;
  for (long pid = 0; lines >> pid;) {
    daemons.push_back(static_cast<pid_t>(pid));
  }
  return daemons;
}

// The run directory already holds a library of that name, and copy_file would fail on it without
// overwrite_existing.
void ScratchRun::ReplaceBoardLibrary(const std::string &path) const {
  fs::copy_file(path, fs::path(run_dir()) / BOARD_LIBRARY_NAME,
                fs::copy_options::overwrite_existing);
}
