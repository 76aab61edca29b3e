#include "scratch_run.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "process_scan.h"
#include "tree_files.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

const char *const kBoardTools[] = {"fwinfo", "mkframes", "tvgconf",
                                   "grabconf", "tvgplay", "grab"};

std::string MakePrivateDirectory() {
  std::string pattern = (fs::temp_directory_path() / "e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a directory like " + pattern);
  // The program reports its working directory as getcwd sees it.
  return fs::canonical(pattern).string();
}

}  // namespace

ScratchRun::ScratchRun() : root_(MakePrivateDirectory()) {
  try {
    CopyRunDirectory();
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

void ScratchRun::CopyRunDirectory() const {
  const fs::path from = PROGRAM_RUN_DIR;
  const fs::path to = run_dir();
  fs::create_directory(to);
  fs::copy_file(from / PROGRAM_NAME, to / PROGRAM_NAME);
  fs::copy_file(from / BOARD_LIBRARY_NAME, to / BOARD_LIBRARY_NAME);
  for (const char *tool : kBoardTools) fs::copy_file(from / tool, to / tool);
  fs::copy(from / "sensor_profiles", to / "sensor_profiles", fs::copy_options::recursive);
}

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
