// Helpers shared by the fixture base's self-tests: private directories,
// reading files back, and recording googletest failures instead of
// reporting them.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_name.h"

// A fresh directory under googletest's temporary location, removed with
// everything in it when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory &) = delete;
  ScratchDirectory &operator=(const ScratchDirectory &) = delete;
  ~ScratchDirectory();

  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

std::string CurrentDirectory();

// Makes a directory the current one for the life of the object.
class CurrentDirectoryChange {
 public:
  explicit CurrentDirectoryChange(const std::string &directory);
  CurrentDirectoryChange(const CurrentDirectoryChange &) = delete;
  CurrentDirectoryChange &operator=(const CurrentDirectoryChange &) = delete;
  ~CurrentDirectoryChange();

 private:
  std::string previous_;
};

std::string ReadFile(const std::string &path);

// The descriptor of this process that is open on path, or -1. (A run log's
// stream has no descriptor of its own to ask for.)
int DescriptorOpenOn(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);
void WriteExecutable(const std::string &path, const std::string &content);

using Failures = std::vector<testing::TestPartResult>;

// The failures the statement raises, kept from the running test.
Failures RecordFailures(const std::function<void()> &statement);

// Exactly one failure, fatal, whose message is exactly the given text.
testing::AssertionResult IsSingleFatalFailure(const Failures &failures, const std::string &message);
