// A scratch copy of the run directory, as a lab host's tool directory would
// hold it (the program, the board library, the six tools and the camera
// profiles), beside a private simulated host and a private temporary-
// directory location, all under one private directory. It is removed again
// with everything in it, and any program still running from it is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ScratchRun {
 public:
  explicit ScratchRun(const std::string &prefix = "scratch-run-");
  ~ScratchRun();
  ScratchRun(const ScratchRun &) = delete;
  ScratchRun &operator=(const ScratchRun &) = delete;

  const std::string &root() const { return root_; }
  std::string run_dir() const { return root_ + "/run"; }
  std::string host_dir() const { return root_ + "/host"; }
  std::string temp_location() const { return root_ + "/tmp"; }
  std::string program() const;
  // A path beside the run directory for files of the caller's own.
  std::string path(const std::string &name) const { return root_ + "/" + name; }

  // This process's environment with the simulator's and googletest's
  // variables replaced: the private host, the private temporary location,
  // no faults, no test filter.
  std::vector<std::string> environment() const;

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
