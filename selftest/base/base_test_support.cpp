/*
 * Gives the self-tests private directories, file helpers and a way to hold googletest failures as
 * data. The two directory classes undo their change in the destructor, so a change into a scratch
 * directory has to end before that directory is removed. RecordFailures collects what a statement
 * raises, and IsSingleFatalFailure then judges that list.
 */
#include "base_test_support.h"

#include <filesystem>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

int RemoveEntry(const char *path, const struct stat * /*status*/, int /*kind*/,
                struct FTW * /*position*/) noexcept {
  return std::remove(path);
}

}  // namespace

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) {
    throw std::runtime_error("cannot read the current directory");
  }
  return buffer.data();
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = testing::TempDir() + "base_selftest_XXXXXX";
  // mkdtemp replaces the six X characters in place, so the finished name is read back from
  // pattern.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create " + pattern);
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // FTW_DEPTH visits a directory after its contents, which std::remove needs; FTW_PHYS removes
  // links themselves instead of walking into their targets.
  nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

CurrentDirectoryChange::CurrentDirectoryChange(const std::string &directory)
    : previous_(CurrentDirectory()) {
  if (chdir(directory.c_str()) != 0) {
    throw std::runtime_error("cannot change to " + directory);
  }
}

CurrentDirectoryChange::~CurrentDirectoryChange() {
  if (chdir(previous_.c_str()) != 0) {
    // A destructor cannot report this by throwing, and later tests would run in the wrong
    // directory.
    std::abort();
  }
}

int DescriptorOpenOn(const std::string &path) {
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // With the error code, an entry that cannot be read gives an empty path and the scan goes on.
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

std::string ReadFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

void WriteExecutable(const std::string &path, const std::string &content) {
  WriteFile(path, content);
  chmod(path.c_str(), 0700);
}

Failures RecordFailures(const std::function<void()> &statement) {
  testing::TestPartResultArray recorded;
  {
    // The inner scope ends the interception before the results are copied, so later failures reach
    // the running test again.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &recorded);
    statement();
  }
  Failures failures;
  for (int i = 0; i < recorded.size(); ++i) {
    failures.push_back(recorded.GetTestPartResult(i));
  }
  return failures;
}

testing::AssertionResult IsSingleFatalFailure(const Failures &failures,
                                              const std::string &message) {
  if (failures.size() != 1) {
    return testing::AssertionFailure() << failures.size() << " failures instead of one";
  }
  const testing::TestPartResult &failure = failures.front();
  if (!failure.fatally_failed()) {
    return testing::AssertionFailure() << "not fatal: " << failure.message();
  }
  if (failure.message() != message) {
    return testing::AssertionFailure() << "message was: " << failure.message();
  }
  return testing::AssertionSuccess();
}
