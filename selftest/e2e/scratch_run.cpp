/*
 * Builds a private directory tree for one scenario and tears it down again. The constructor makes
 * the root, then the run copy, the host and the temporary directory below it. Methods that change
 * files do so under those paths, so their changes go away with the root. The destructor ends
 * leftover programs before it deletes the tree, since a running one could still write into it.
 */
#include "scratch_run.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "process_scan.h"
#include "run_directory_copy.h"
#include "tree_files.h"

namespace e2e {

namespace fs = std::filesystem;

ScratchRun::ScratchRun() : root_(MakePrivateDirectory("e2e-").string()) {
  try {
    CopyRunDirectory(run_dir());
    fs::create_directory(host_dir());
    fs::create_directory(temp_location());
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the half-made tree is
    // removed here.
    fs::remove_all(root_);
    throw;
  }
}

ScratchRun::~ScratchRun() {
  KillProcesses(ProcessesRunningFrom(root_));
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchRun::program() const { return run_dir() + "/" + PROGRAM_NAME; }

void ScratchRun::DescribeHost(const std::string &host_conf) const {
  WriteFile(host_dir() + "/host.conf", host_conf);
}

void ScratchRun::RemoveFromRunDir(const std::string &name) const {
  fs::remove(fs::path(run_dir()) / name);
}

void ScratchRun::RenameInRunDir(const std::string &from, const std::string &to) const {
  fs::rename(fs::path(run_dir()) / from, fs::path(run_dir()) / to);
}

void ScratchRun::WriteScript(const std::string &name, const std::string &text) const {
  const fs::path path = fs::path(run_dir()) / name;
  WriteFile(path.string(), text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::vector<pid_t> ScratchRun::Daemons() const {
  const std::string path = host_dir() + "/daemon.pid";
  std::vector<pid_t> daemons;
  if (!PathExists(path)) return daemons;
  std::istringstream lines(ReadFile(path));
  // Reading stops at the end or at the first word that is no number: "12 34 x" gives 12 and 34.
  for (long pid = 0; lines >> pid;) daemons.push_back(static_cast<pid_t>(pid));
  return daemons;
}

void ScratchRun::ReplaceBoardLibrary(const std::string &path) const {
  fs::copy_file(path, fs::path(run_dir()) / BOARD_LIBRARY_NAME,
                fs::copy_options::overwrite_existing);
}

}  // namespace e2e
