// A scratch copy of the run directory for one scenario: the program, the
// board library, the six tools and the camera profiles, beside a private
// simulated host and a private temporary-directory location, all under one
// private directory that is removed again, with any program still running
// from it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class ScratchRun {
 public:
  ScratchRun();
  ~ScratchRun();
  ScratchRun(const ScratchRun &) = delete;
  ScratchRun &operator=(const ScratchRun &) = delete;

  const std::string &root() const { return root_; }
  std::string run_dir() const { return root_ + "/run"; }
  std::string host_dir() const { return root_ + "/host"; }
  std::string temp_location() const { return root_ + "/tmp"; }
  std::string program() const;

  // Writes the host description that the board library and tools read.
  void DescribeHost(const std::string &host_conf) const;
  void RemoveFromRunDir(const std::string &name) const;
  void RenameInRunDir(const std::string &from, const std::string &to) const;
  // An executable file of that name in the run directory.
  void WriteScript(const std::string &name, const std::string &text) const;

  // The daemons the tools started, as the host's daemon.pid lists them.
  std::vector<pid_t> Daemons() const;
  // Puts the file at path into the run directory under the board library's
  // name.
  void ReplaceBoardLibrary(const std::string &path) const;

 private:
  std::string root_;
};

}  // namespace e2e
