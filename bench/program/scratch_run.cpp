/*
 * Lays out one private root with the run directory copy and tmp under it, and filters this
 * process's environment so that children get paths under that root.
 */
#include "scratch_run.h"

#include "run_directory_copy.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

bool IsReplaced(const std::string &entry) {
  for (const char *prefix : {"SIMBOARD_", "TEST_TMPDIR=", "GTEST_"}) {
    // Matches at position 0 only: GTEST_FILTER=x is dropped, MY_GTEST_X=1 stays.
    if (entry.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

ScratchRun::ScratchRun() : root_(MakePrivateDirectory("bench_program.")), run_dir_(root_ / "run") {
  try {
    CopyRunDirectory(run_dir_);
    fs::create_directory(work_path("tmp"));
  } catch (...) {
    // A constructor that throws gets no destructor call, so the half-built tree is removed here.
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
