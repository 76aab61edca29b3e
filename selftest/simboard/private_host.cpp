/*
 * Gives a test its own directory tree and announces the state directory through the environment,
 * which tools started later inherit. The constructor makes the root and the work directory but not
 * the state directory, which DescribeHost creates when a test needs a description. The journal and
 * the list of leftovers therefore come back empty if nothing has been written yet. The variable
 * belongs to the whole process, so one PrivateHost at a time can be in force.
 */
#include "private_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace simboard_test {

namespace {

constexpr const char kHostDirVariable[] = "SIMBOARD_HOST_DIR";

std::string MakeTempDir() {
  // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
  // real path.
  std::string pattern = testing::TempDir() + "simboard_selftest_XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot create " << pattern;
  }
  return pattern;
}

std::vector<std::string> SplitAtTabs(const std::string &line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  // An empty field between two tabs is kept, but a tab at the end adds none: "a", TAB, TAB, "b"
  // gives three fields, and "a", TAB gives one.
  for (std::string field; std::getline(in, field, '\t');) {
    fields.push_back(field);
  }
  return fields;
}

}  // namespace

PrivateHost::PrivateHost()
    : root_(MakeTempDir()), state_dir_(root_ + "/host"), work_dir_(root_ + "/work") {
  std::filesystem::create_directory(work_dir_);
  ::setenv(kHostDirVariable, state_dir_.c_str(), 1);
}

PrivateHost::~PrivateHost() {
  ::unsetenv(kHostDirVariable);
  std::error_code ignored;
  // With an error_code the removal reports failure without throwing, as a destructor must not
  // throw.
  std::filesystem::remove_all(root_, ignored);
}

void PrivateHost::DescribeHost(const std::string &text) const {
  // A directory that already exists is no error here, so a test may describe its host again.
  std::filesystem::create_directory(state_dir_);
  WriteText(state_dir_ + "/host.conf", text);
}

std::vector<std::vector<std::string>> PrivateHost::Journal() const {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(ReadText(state_dir_ + "/journal.log"));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(SplitAtTabs(line));
  }
  return lines;
}

std::vector<std::string> PrivateHost::TemporaryLeftovers() const {
  std::vector<std::string> names;
  // directory_iterator would throw on a missing directory.
  if (!FileExists(state_dir_)) {
    return names;
  }
  for (const auto &entry : std::filesystem::directory_iterator(state_dir_)) {
    std::string name = entry.path().filename().string();
    if (name.find(".tmp.") != std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string &path, const std::string &text) {
  // The unnamed stream is closed at the end of this statement, so a tool started next finds the
  // text in the file.
  std::ofstream(path, std::ios::binary) << text;
}

bool FileExists(const std::string &path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace simboard_test
