#include "scratch_run.h"

#include <filesystem>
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

void ScratchRun::ReplaceBoardLibrary(const std::string &path) const {
  fs::copy_file(path, fs::path(run_dir()) / BOARD_LIBRARY_NAME,
                fs::copy_options::overwrite_existing);
}

}  // namespace e2e
