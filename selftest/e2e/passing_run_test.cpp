// Runs in which every selected test passes: the whole program, one test
// selected by filter, the program's own options, and mistyped ones.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>

#include "case_name.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Shared base of the plain tests and of the parameterised MistypedArguments below, which inherits
// it for its fixture but makes its own checks.
class PassingRun : public Scenario {
 protected:
  // Names are compared as a whole list and in order, so an extra, missing or reordered test fails.
  // Standard error must be empty, so a run that is meant to write there cannot use this check.
  void ExpectPassed(const Outcome &outcome, const std::vector<std::string> &tests) {
    EXPECT_EQ(0, outcome.child.status) << outcome.child.out;
    EXPECT_THAT(outcome.report.ran_names(), testing::ElementsAreArray(tests));
    for (const TestVerdict &test : outcome.report.tests) {
      EXPECT_THAT(test.failures, IsEmpty()) << test.full_name;
    }
    // The tools' output goes to the run log only, never to the console.
    EXPECT_EQ("", outcome.child.err);
    EXPECT_THAT(outcome.child.out, testing::Not(testing::HasSubstr("Running: ")));
    EXPECT_THAT(outcome.child.out, testing::Not(testing::HasSubstr("tvgplay: ")));
    EXPECT_THAT(outcome.child.out, testing::Not(testing::HasSubstr("Run log of this test")));
  }
};

TEST_F(PassingRun, BothTestsPassWithTwoCompleteLogs) {
  const Outcome outcome = RunProgram();
  ExpectPassed(outcome, {kFirstTest, kSecondTest});

  const std::vector<RunLogFile> logs = RunLogs();
  ExpectBothTestsPassed(outcome.report, logs, scratch);
  // Fatal, because the lines below index both logs.
  ASSERT_EQ(2u, logs.size());
  EXPECT_NE(logs[0].base_name, logs[1].base_name);
  // Pairs the i-th log with the i-th test of the report, so it relies on both being listed in the
  // order the tests ran.
  for (size_t i = 0; i < 2; ++i) {
    // The map is compared whole: an additional property fails the test just as a missing or wrong
    // one does.
    const std::map<std::string, std::string> properties = {
        {"run_log", scratch.run_dir() + "/" + logs[i].name}, {"tvg_unit", "1"}, {"r7_unit", "0"}};
    EXPECT_EQ(properties, outcome.report.tests[i].properties) << outcome.report.tests[i].full_name;
  }
}

TEST_F(PassingRun, FilterRunsOnlyTheSelectedTest) {
  // The leading * stands for the suite name and its dot, since googletest matches a filter against
  // the full name. Without it nothing is selected, as the FilterWithoutTheSuite row below shows.
  const Outcome outcome = RunProgram(WithArguments({"--gtest_filter=*grab_stdmono14"}));
  ExpectPassed(outcome, {kSecondTest});

  const std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  // The temporary directory is taken from the log itself, and the expected log and journal are
  // then built from this one capture. Any command of the unselected test would therefore break the
  // comparison.
  const Capture only{kStdmono14, TempDirOf(logs[0])};
  ExpectPassingLog(logs[0], only, scratch.run_dir(), scratch.temp_location());
  EXPECT_EQ(PassingJournal(only), PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
}

// The later of two occurrences wins; a trailing "/" is kept, so the joined
// paths hold "//"; the logs go to the given directory.
TEST_F(PassingRun, LaterOptionsWinAndPathsAreJoinedAsGiven) {
  const std::string log_dir = scratch.root() + "/logs";
  // Made before the run, while the no_logs directory named by the earlier option is not.
  std::filesystem::create_directory(log_dir);
  // Each option comes twice with the filter in between, the first value naming a directory this
  // test does not create. If the first value won, the profile or the log would be missed.
  const Outcome outcome = RunProgram(
      WithArguments({"--cfg_path=./no_profiles/", "--logfile_path=" + scratch.root() + "/no_logs",
                     "--gtest_filter=*grab_tvgtest256", "--cfg_path=./sensor_profiles/",
                     "--logfile_path=" + log_dir}));
  ExpectPassed(outcome, {kFirstTest});

  // The given directory replaces the run directory as the place for logs; it does not add a second
  // copy.
  EXPECT_THAT(RunLogs(), IsEmpty());
  const std::vector<RunLogFile> logs = RunLogsIn(log_dir);
  ASSERT_EQ(1u, logs.size());
  Capture only{kTvgtest256, TempDirOf(logs[0])};
  // Overrides the capture's own setting, so that the expected commands carry the trailing slash as
  // well.
  only.cfg_dir = "./sensor_profiles/";
  ExpectPassingLog(logs[0], only, scratch.run_dir(), scratch.temp_location());
  EXPECT_EQ(PassingJournal(only), PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
  // Spelled out in full, apart from the helpers: "./sensor_profiles/" joined with "/" and
  // "tvgtest256.cfg" gives the double slash.
  EXPECT_THAT(ReadJournal(scratch.host_dir()),
              testing::Contains("./grabconf -u 0 -f ./sensor_profiles//tvgtest256.cfg"));
}

// An empty value means the current directory, also after a value that
// named another: the log goes into the run directory, and the profiles are
// looked for there.
TEST_F(PassingRun, EmptyOptionValuesMeanTheCurrentDirectory) {
  // Puts the profile where an empty --cfg_path looks for it. This overload throws if the target
  // already exists, which would fail the test.
  std::filesystem::copy_file(scratch.run_dir() + "/sensor_profiles/tvgtest256.cfg",
                             scratch.run_dir() + "/tvgtest256.cfg");
  // The values that name directories come first, so the empty ones must replace them and not count
  // as absent.
  const Outcome outcome = RunProgram(
      WithArguments({"--cfg_path=./no_profiles", "--logfile_path=" + scratch.root() + "/no_logs",
                     "--cfg_path=", "--logfile_path=", "--gtest_filter=*grab_tvgtest256"}));
  ExpectPassed(outcome, {kFirstTest});

  const std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  Capture only{kTvgtest256, TempDirOf(logs[0])};
  // The empty value shows up as "." in the commands, so the expected profile path is
  // "./tvgtest256.cfg".
  only.cfg_dir = ".";
  ExpectPassingLog(logs[0], only, scratch.run_dir(), scratch.temp_location());
  EXPECT_EQ(PassingJournal(only), PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
  // The property holds the full path of the log, with no "./" in it, although the option was
  // empty.
  EXPECT_EQ(scratch.run_dir() + "/" + logs[0].name,
            outcome.report.tests[0].properties.at("run_log"));
}

// Ends the expected standard error of both rows with an ignored argument; the filter row does
// without it.
const char kOwnOptions[] =
    "The program's own options are --cfg_path=DIR and --logfile_path=DIR, each with its value "
    "after the '='; --help lists googletest's.\n";

struct TypoCase : NamedCase {
  std::vector<std::string> arguments;
  std::vector<std::string> tests;  // those that ran, and passed
  std::string err;                 // the program's standard error
};

class MistypedArguments : public PassingRun, public testing::WithParamInterface<TypoCase> {};

// The run is what googletest makes of the command line, to its exit status
// and its report on standard output; standard error names what was ignored.
TEST_P(MistypedArguments, AreNamedOnStandardErrorOnly) {
  const TypoCase &row = GetParam();
  const Outcome outcome = RunProgram(WithArguments(row.arguments));
  // ExpectPassed is not used here because it demands an empty standard error, which these rows
  // must not have.
  EXPECT_EQ(0, outcome.child.status) << outcome.child.out;
  EXPECT_THAT(outcome.report.ran_names(), testing::ElementsAreArray(row.tests));
  for (const TestVerdict &test : outcome.report.tests) {
    EXPECT_THAT(test.failures, IsEmpty()) << test.full_name;
  }
  EXPECT_EQ(row.err, outcome.child.err);
  // Holds because each row passes a --gtest_filter; a row without one would need another check.
  EXPECT_THAT(outcome.child.out, testing::StartsWith("Note: Google Test filter = "));
  EXPECT_THAT(outcome.child.out, testing::Not(testing::HasSubstr("Ignored")));
  EXPECT_THAT(outcome.child.out, testing::Not(testing::HasSubstr("selects no test")));

  const std::vector<RunLogFile> logs = RunLogs();
  // One log for each test that ran. With the row that selects no test both counts are 0 and the
  // loop below checks nothing.
  ASSERT_EQ(row.tests.size(), logs.size());
  for (const RunLogFile &log : logs) {
    // The expected capture is fixed, so a row that runs the other test would fail here.
    ExpectPassingLog(log, Capture{kTvgtest256, TempDirOf(log)}, scratch.run_dir(),
                     scratch.temp_location());
  }
}

// An option split from its value counts as two arguments, hence two "Ignored" lines. A filter that
// matches nothing still ends with status 0 and an empty list of tests.
INSTANTIATE_TEST_SUITE_P(
    Typos, MistypedArguments,
    testing::Values(
        TypoCase{{"NearSpellingOfAnOption"},
                 {"--cfgpath=/x", "--gtest_filter=*grab_tvgtest256"},
                 {kFirstTest},
                 std::string("Ignored argument '--cfgpath=/x': did you mean --cfg_path=?\n") +
                     kOwnOptions},
        TypoCase{{"OptionAndValueAsTwoArguments"},
                 {"--gtest_filter=*grab_tvgtest256", "--logfile_path", "/dir"},
                 {kFirstTest},
                 std::string("Ignored argument '--logfile_path': did you mean --logfile_path=?\n"
                             "Ignored argument '/dir': neither an option of this program nor one "
                             "of googletest's.\n") +
                     kOwnOptions},
        TypoCase{{"FilterWithoutTheSuite"},
                 {"--gtest_filter=grab_stdmono14"},
                 {},
                 "The test filter 'grab_stdmono14' selects no test. The tests are:\n"
                 "  TVGR7IntegrationTests.grab_tvgtest256\n"
                 "  TVGR7IntegrationTests.grab_stdmono14\n"}),
    CaseName());

}  // namespace
}  // namespace e2e
