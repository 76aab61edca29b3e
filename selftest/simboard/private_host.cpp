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

std::string make_temp_dir() {
  std::string pattern = testing::TempDir() + "simboard_selftest_XXXXXX";
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create " << pattern;
  return pattern;
}

std::vector<std::string> split_at_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

}  // namespace

PrivateHost::PrivateHost()
    : root_(make_temp_dir()), state_dir_(root_ + "/host"), work_dir_(root_ + "/work") {
  std::filesystem::create_directory(work_dir_);
  ::setenv(kHostDirVariable, state_dir_.c_str(), 1);
}

PrivateHost::~PrivateHost() {
  ::unsetenv(kHostDirVariable);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void PrivateHost::describe_host(const std::string& text) const {
  std::filesystem::create_directory(state_dir_);
  write_text(state_dir_ + "/host.conf", text);
}

std::vector<std::vector<std::string>> PrivateHost::journal() const {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(read_text(state_dir_ + "/journal.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(split_at_tabs(line));
  return lines;
}

std::vector<std::string> PrivateHost::temporary_leftovers() const {
  std::vector<std::string> names;
  if (!file_exists(state_dir_)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(state_dir_)) {
    std::string name = entry.path().filename().string();
    if (name.find(".tmp.") != std::string::npos) names.push_back(name);
  }
  return names;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool file_exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace simboard_test
