// The run logs on a small file system that is full from the start, or that
// fills up while the first log is written: each test fails once, naming its
// log and the reason, and goes on to its end. A log directory removed during
// a test fails that test.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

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
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr size_t kDiskBytes = 256 * 1024;

struct FullDiskCase : NamedCase {
  size_t free_bytes;  // when the run starts
  const char *fault;  // output that makes the first log larger than that
};

class FullLogDisk : public Scenario, public testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullLogDisk, FailsEachTestOnceWithTheReason) {
  const std::string why_not = WhyMountsAreImpossible();
  if (!why_not.empty()) {
    GTEST_SKIP() << why_not;
  }
  const std::string log_dir = scratch.root() + "/logs";
  std::filesystem::create_directory(log_dir);
  const ScratchMount disk = ScratchMount::Tmpfs(log_dir, kDiskBytes);
  ASSERT_TRUE(disk.mounted());
  ASSERT_NO_FATAL_FAILURE(FillUpTo(log_dir, GetParam().free_bytes));

  RunSettings settings;
  settings.arguments = {"--logfile_path=" + log_dir};
  settings.fault = GetParam().fault;
  const Outcome outcome = RunProgram(settings);
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  std::vector<std::string> logs;
  std::vector<std::string> temp_dirs;  // named after the logs
  for (const TestVerdict &test : outcome.report.tests) {
    ASSERT_EQ(1u, test.properties.count("run_log")) << test.full_name;
    const std::string &path = test.properties.at("run_log");
    EXPECT_THAT(test.failures, ElementsAre(LogWriteFailure(path))) << test.full_name;
    logs.push_back(ReadFile(path));
    temp_dirs.push_back(scratch.temp_location() + "/" +
                        std::filesystem::path(path).stem().string());
  }
  EXPECT_EQ(3u, DirectoryNames(log_dir).size()) << "two logs beside the filler";

  // Both tests ran every step all the same.
  const Capture first(kTvgtest256, temp_dirs[0]);
  const Capture second(kStdmono14, temp_dirs[1]);
  EXPECT_EQ(Concatenated(PassingJournal(first), PassingJournal(second)),
            PlayerBeforeCapture(ReadJournal(scratch.host_dir())));

  if (GetParam().free_bytes == 0) {
    EXPECT_EQ("", logs[0]);
  } else {
    EXPECT_THAT(logs[0], StartsWith("Current Directory: " + scratch.run_dir() + "\n"));
    EXPECT_LE(logs[0].size(), GetParam().free_bytes);
    EXPECT_THAT(logs[0], Not(HasSubstr("\nCommand './tvgplay' finished after ")));
  }
  EXPECT_EQ("", logs[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullLogDisk,
    testing::Values(FullDiskCase{{"FullFromTheStart"}, 0, ""},
                    FullDiskCase{{"FillingUpDuringTheFirstLog"}, 60 * 1024, "tvgplay:spew=100000"}),
    CaseName());

class LogDirectory : public Scenario {};

// Removed while the first test captures: that test fails once, naming its
// log, and the second cannot open one. Once the directory is back, a run
// passes.
TEST_F(LogDirectory, RemovedDuringATestFailsIt) {
  const std::string log_dir = scratch.root() + "/logs";
  std::filesystem::create_directory(log_dir);
  RunSettings settings;
  settings.arguments = {"--logfile_path=" + log_dir};
  const std::unique_ptr<StartedProgram> program = StartProgram(settings);
  ASSERT_TRUE(ToolRuns("grab")) << "the capture never ran";
  std::filesystem::remove_all(log_dir);
  const ProgramEnd end = Finish(*program);
  EXPECT_EQ("exit 1", end.how) << end.out << end.err;
  const GtestReport report = Report(end);
  ASSERT_THAT(report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  ASSERT_EQ(1u, report.tests[0].properties.count("run_log"));
  EXPECT_THAT(report.tests[0].failures,
              ElementsAre(Explicit("The run log " + report.tests[0].properties.at("run_log") +
                                   " was removed during the test.")));
  ASSERT_EQ(1u, report.tests[1].failures.size());
  EXPECT_THAT(report.tests[1].failures[0],
              HasSubstr("\nCould not open the run log " + log_dir + "/"));

  std::filesystem::create_directory(log_dir);
  const Outcome next = RunProgram(settings);
  EXPECT_EQ(0, next.child.status) << next.child.out;
  ASSERT_THAT(next.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  const std::vector<RunLogFile> logs = RunLogsIn(log_dir);
  ASSERT_EQ(2u, logs.size());
  const Camera *cameras[] = {&kTvgtest256, &kStdmono14};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(next.report.tests[i].passed()) << next.report.tests[i].full_name;
    ExpectPassingLog(logs[i], Capture(*cameras[i], TempDirOf(logs[i])), scratch.run_dir(),
                     scratch.temp_location());
  }
}

}  // namespace
}  // namespace e2e
