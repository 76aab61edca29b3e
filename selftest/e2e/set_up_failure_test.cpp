// Set-up failures around the run log and the temporary directory.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "case_name.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"
#include "scratch_mounts.h"
#include "tree_files.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kLogNotOpened = NotEqual("nullptr", "logfile", "(nullptr) vs NULL");

// The run log's name is drawn at random: the failure names it in between.
testing::Matcher<const std::string &> NamesRandomLogIn(const std::string &head,
                                                       const std::string &directory,
                                                       const std::string &tail) {
  return testing::AllOf(testing::StartsWith(head + directory + "/integ_test_zutvg_to_zur7-output-"),
                        testing::EndsWith(tail));
}

testing::Matcher<const std::string &> LogNotOpenedIn(const std::string &directory,
                                                     const std::string &reason) {
  return NamesRandomLogIn(kLogNotOpened + "\nCould not open the run log ", directory,
                          ".log: " + reason + ".");
}

class SetUpFailure : public Scenario {
 protected:
  // Makes dir and mounts it read-only on itself: root, whom file modes do
  // not stop, must not be able to write there either. Skips the test when
  // this process may not mount.
  void MakeReadOnlyDirectory(const std::string &dir) {
    const std::string why_not = WhyMountsAreImpossible();
    if (!why_not.empty()) {
      GTEST_SKIP() << why_not;
    }
    std::filesystem::create_directory(dir);
    read_only_view.emplace(ScratchMount::ReadOnly(dir));
    ASSERT_TRUE(read_only_view->mounted());
  }

  std::optional<ScratchMount> read_only_view;

  void ExpectBothRanAndFailed(const Outcome &outcome) {
    EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
    EXPECT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
    EXPECT_THAT(ReadJournal(scratch.host_dir()), IsEmpty()) << "a test body ran";
  }
};

struct LogDirectoryCase : NamedCase {
  const char *log_dir;  // below the scratch root
  const char *reason;
  bool read_only = false;  // an empty directory mounted read-only
};

class UnwritableLogDirectory : public SetUpFailure,
                               public testing::WithParamInterface<LogDirectoryCase> {};

// The temporary directory is still made and removed again (the temporary-
// directory location is checked to be as before); the body never runs.
TEST_P(UnwritableLogDirectory, FailsSetUpAndLeavesNothing) {
  WriteFile(scratch.root() + "/plain_file", "not a directory\n");
  const std::string log_dir = scratch.root() + GetParam().log_dir;
  if (GetParam().read_only) {
    ASSERT_NO_FATAL_FAILURE(MakeReadOnlyDirectory(log_dir));
  }
  if (IsSkipped()) {
    return;
  }
  const bool existed = PathExists(log_dir);
  RunSettings settings;
  settings.arguments = {"--logfile_path=" + log_dir};
  const Outcome outcome = RunProgram(settings);
  ExpectBothRanAndFailed(outcome);
  for (const TestVerdict &test : outcome.report.tests) {
    EXPECT_THAT(test.failures, ElementsAre(LogNotOpenedIn(log_dir, GetParam().reason)))
        << test.full_name;
  }
  EXPECT_EQ(existed, PathExists(log_dir));
  EXPECT_THAT(DirectoryNames(log_dir), IsEmpty());
  EXPECT_THAT(RunLogs(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Directories, UnwritableLogDirectory,
    testing::Values(LogDirectoryCase{{"BelowARegularFile"}, "/plain_file/logs", "Not a directory"},
                    LogDirectoryCase{{"Missing"}, "/missing/logs", "No such file or directory"},
                    LogDirectoryCase{{"ARegularFile"}, "/plain_file", "Not a directory"},
                    LogDirectoryCase{{"ReadOnly"}, "/read_only", "Read-only file system", true}),
    CaseName());

struct TempLocationCase : NamedCase {
  bool log_opens;
  const char *location;  // below the scratch root
  const char *reason;
  bool read_only = false;  // an empty directory mounted read-only
};

class UncreatableTemporaryDirectory : public SetUpFailure,
                                      public testing::WithParamInterface<TempLocationCase> {};

// Set-up goes on to the temporary directory also when the log did not open.
TEST_P(UncreatableTemporaryDirectory, FailsSetUp) {
  WriteFile(scratch.root() + "/plain_file", "not a directory\n");
  RunSettings settings;
  settings.temp_location = scratch.root() + GetParam().location;
  if (GetParam().read_only) {
    ASSERT_NO_FATAL_FAILURE(MakeReadOnlyDirectory(settings.temp_location));
  }
  if (IsSkipped()) {
    return;
  }
  if (!GetParam().log_opens) {
    settings.arguments = {"--logfile_path=" + scratch.root() + "/missing"};
  }
  const Outcome outcome = RunProgram(settings);
  ExpectBothRanAndFailed(outcome);

  std::vector<testing::Matcher<const std::string &>> failures = {
      NamesRandomLogIn(
          Equality("0", "mkdir(temp_dir.c_str(), 0100 | 0200 | 0400 | 0200 | 0100)", "-1") +
              "\nCould not create the temporary directory ",
          settings.temp_location, std::string(": ") + GetParam().reason + "."),
      NoNewFatalFailure("CreateTempDir()")};
  if (!GetParam().log_opens) {
    failures.insert(failures.begin(),
                    LogNotOpenedIn(scratch.root() + "/missing", "No such file or directory"));
  }
  for (const TestVerdict &test : outcome.report.tests) {
    EXPECT_THAT(test.failures, testing::ElementsAreArray(failures)) << test.full_name;
  }
  const std::vector<RunLogFile> logs = RunLogs();
  EXPECT_EQ(GetParam().log_opens ? 2u : 0u, logs.size());
  for (const RunLogFile &log : logs) {
    ExpectOnlyCurrentDirectory(log, scratch.run_dir());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, UncreatableTemporaryDirectory,
    testing::Values(
        TempLocationCase{{"LogOpen"}, true, "/plain_file/tmp", "Not a directory"},
        TempLocationCase{{"LogNotOpen"}, false, "/plain_file/tmp", "Not a directory"},
        TempLocationCase{{"Missing"}, true, "/missing/tmp", "No such file or directory"},
        TempLocationCase{{"ReadOnly"}, true, "/read_only", "Read-only file system", true}),
    CaseName());

// A directory of exactly 254 characters: with its "/" and the log's base name
// the path no longer fits, and a path cut at 255 characters would be that
// directory itself, so a sentinel in it shows that nothing was removed.
TEST_F(SetUpFailure, TemporaryDirectoryPathTooLongCreatesAndRemovesNothing) {
  std::string location = scratch.root() + "/long";
  std::filesystem::create_directory(location);
  while (location.size() < 254) {
    location += "/" + std::string(std::min<size_t>(100, 253 - location.size()), 'd');
    std::filesystem::create_directory(location);
  }
  ASSERT_EQ(254u, location.size());
  WriteFile(location + "/sentinel", "keep me\n");

  RunSettings settings;
  settings.temp_location = location;
  const Outcome outcome = RunProgram(settings);
  ExpectBothRanAndFailed(outcome);

  const std::vector<RunLogFile> logs = RunLogs();
  EXPECT_EQ(2u, logs.size());
  std::vector<testing::Matcher<const std::string &>> too_long;
  for (const RunLogFile &log : logs) {
    ExpectOnlyCurrentDirectory(log, scratch.run_dir());
    too_long.push_back(testing::EndsWith("Temporary directory path " + location + "/" +
                                         log.base_name + " is longer than 255 characters."));
  }
  for (const TestVerdict &test : outcome.report.tests) {
    EXPECT_THAT(test.failures,
                ElementsAre(testing::AnyOfArray(too_long), NoNewFatalFailure("CreateTempDir()")))
        << test.full_name;
  }
  EXPECT_EQ(std::vector<std::string>{"sentinel"}, DirectoryNames(location));
}

// 256 characters, whose first 255 name a directory that holds the profiles:
// a path cut to fit would let the run pass against it. It is refused before
// any tool runs.
TEST_F(SetUpFailure, ProfileDirectoryPathTooLongIsRefused) {
  std::string fits = scratch.root() + "/profiles";
  while (fits.size() < 255) {
    fits += "/" + std::string(std::min<size_t>(100, 254 - fits.size()), 'p');
  }
  ASSERT_EQ(255u, fits.size());
  std::filesystem::create_directories(fits);
  for (const char *profile : {"tvgtest256.cfg", "stdmono14.cfg"}) {
    std::filesystem::copy_file(scratch.run_dir() + "/sensor_profiles/" + profile,
                               fits + "/" + profile);
  }
  const std::string too_long = fits + "x";

  const Outcome outcome = RunProgram(WithArguments({"--cfg_path=" + too_long}));
  ExpectBothRanAndFailed(outcome);
  for (const TestVerdict &test : outcome.report.tests) {
    EXPECT_THAT(test.failures,
                ElementsAre(testing::EndsWith("\nConfiguration directory path " + too_long +
                                              " is longer than 255 characters.")))
        << test.full_name;
  }
  const std::vector<RunLogFile> logs = RunLogs();
  EXPECT_EQ(2u, logs.size());
  for (const RunLogFile &log : logs) {
    ExpectOnlyCurrentDirectory(log, scratch.run_dir());
  }
  EXPECT_THAT(ReadJournal(scratch.host_dir()), testing::IsEmpty());
}

}  // namespace
}  // namespace e2e
