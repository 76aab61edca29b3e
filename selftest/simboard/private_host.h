// A private simulated host for one test: a fresh state directory that
// SIMBOARD_HOST_DIR points to (for the board library in this process and for
// every tool started from it), and a work directory for images. Both are
// removed when the test ends.
#pragma once

#include <string>
#include <vector>

namespace simboard_test {

class PrivateHost {
 public:
  PrivateHost();
  ~PrivateHost();
  PrivateHost(const PrivateHost &) = delete;
  PrivateHost &operator=(const PrivateHost &) = delete;

  const std::string &StateDir() const { return state_dir_; }
  std::string WorkFile(const std::string &name) const { return work_dir_ + "/" + name; }

  // Writes the host description before any tool or library call reads it.
  void DescribeHost(const std::string &text) const;

  // The journal's lines, each split at TAB.
  std::vector<std::vector<std::string>> Journal() const;

  // Names in the state directory that look like unfinished temporary files.
  std::vector<std::string> TemporaryLeftovers() const;

 private:
  std::string root_;
  std::string state_dir_;
  std::string work_dir_;
};

std::string ReadText(const std::string &path);
void WriteText(const std::string &path, const std::string &text);
bool FileExists(const std::string &path);

}  // namespace simboard_test
