// A private copy of the run directory in a fresh temporary directory, with
// its own simulated host and temporary folder; removed with everything in it
// when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ScratchRun {
 public:
  ScratchRun();
  ~ScratchRun();

  ScratchRun(const ScratchRun &) = delete;
  ScratchRun &operator=(const ScratchRun &) = delete;

  // The copy of the run directory: the working directory of every run.
  const std::filesystem::path &run_dir() const { return run_dir_; }

  // A folder beside the copy for files of the benchmark's own.
  std::filesystem::path work_path(const std::string &name) const;

  // This process's environment with the simulator's and googletest's
  // variables replaced: a private host, a private temporary folder, no faults.
  std::vector<std::string> environment() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path run_dir_;
};
