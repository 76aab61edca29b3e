#include "scratch_run.h"

#include <stdlib.h>

#include <stdexcept>

extern char **environ;

namespace fs = std::filesystem;

namespace {

fs::path MakeTemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "bench_program.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a scratch directory");
  }
  return pattern;
}

// Only what a lab host's run directory holds: never logs or host state that
// earlier runs left in the build's run directory.
void CopyRunDirectory(const fs::path &to) {
  const fs::path from = PROGRAM_RUN_DIR;
  fs::create_directory(to);
  for (const char *name : {PROGRAM_NAME, BOARD_LIBRARY_NAME, "fwinfo", "mkframes", "tvgconf",
                           "grabconf", "tvgplay", "grab"}) {
    fs::copy_file(from / name, to / name);
  }
  fs::copy(from / "sensor_profiles", to / "sensor_profiles", fs::copy_options::recursive);
}

bool IsReplaced(const std::string &entry) {
  for (const char *prefix : {"SIMBOARD_", "TEST_TMPDIR=", "GTEST_"}) {
    if (entry.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

ScratchRun::ScratchRun() : root_(MakeTemporaryDirectory()), run_dir_(root_ / "run") {
  try {
    CopyRunDirectory(run_dir_);
    fs::create_directory(work_path("tmp"));
  } catch (...) {
    fs::remove_all(root_);
    throw;
  }
}

ScratchRun::~ScratchRun() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path ScratchRun::work_path(const std::string &name) const { return root_ / name; }

std::vector<std::string> ScratchRun::environment() const {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    if (!IsReplaced(*entry)) {
      entries.emplace_back(*entry);
    }
  }
  entries.push_back("SIMBOARD_HOST_DIR=" + work_path("host").string());
  entries.push_back("TEST_TMPDIR=" + work_path("tmp").string() + "/");
  return entries;
}
