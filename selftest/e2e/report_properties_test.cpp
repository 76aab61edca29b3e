// The properties each test records in the report, read back from the JSON
// report: the absolute, normalised path of its run log (only when the log
// opened) and the unit numbers of the boards set-up found. The tests end
// right after set-up (the image generator fails), since set-up records them.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <set>

#include "case_name.h"
#include "expected_texts.h"
#include "scenario.h"

namespace e2e {
namespace {

using Properties = std::map<std::string, std::string>;

struct PropertiesCase : NamedCase {
  const char *host_conf;  // "": the default host
  const char *log_option;
  const char *log_dir;  // where the logs land, below the run directory; nullptr: nowhere
  Properties units;
};

class ReportProperties : public Scenario, public testing::WithParamInterface<PropertiesCase> {};

TEST_P(ReportProperties, NameTheLogAndTheBoards) {
  const PropertiesCase &row = GetParam();
  if (*row.host_conf != '\0') {
    scratch.DescribeHost(row.host_conf);
  }
  std::filesystem::create_directory(scratch.run_dir() + "/logs");
  RunSettings settings;
  settings.arguments = {row.log_option};
  settings.fault = "mkframes:exit=1";
  const Outcome outcome = RunProgram(settings);
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), testing::ElementsAre(kFirstTest, kSecondTest));

  // Logs written within the same few milliseconds cannot be told apart by
  // their times: each test's must be one of them, and the two differ.
  std::set<std::string> log_paths;
  if (row.log_dir != nullptr) {
    for (const RunLogFile &log : RunLogsIn(scratch.run_dir() + row.log_dir)) {
      log_paths.insert(scratch.run_dir() + row.log_dir + "/" + log.name);
    }
    EXPECT_EQ(2u, log_paths.size());
  }
  std::set<std::string> named;
  for (const TestVerdict &test : outcome.report.tests) {
    Properties properties = test.properties;
    if (properties.count("run_log") != 0) {
      named.insert(properties["run_log"]);
    }
    properties.erase("run_log");
    EXPECT_EQ(row.units, properties) << test.full_name;
  }
  EXPECT_EQ(log_paths, named);
}

INSTANTIATE_TEST_SUITE_P(Runs, ReportProperties,
                         testing::Values(
                             PropertiesCase{
                                 {"RelativeLogDirectoryOtherUnits"},
                                 "board r7 6 7300412 3.2.0\nboard tvg 4 6900917 2.5.1\nwire 4 6\n",
                                 "--logfile_path=./logs/../logs/",
                                 "/logs",
                                 {{"tvg_unit", "4"}, {"r7_unit", "6"}}},
                             PropertiesCase{{"LogNotOpened"},
                                            "",
                                            "--logfile_path=./missing",
                                            nullptr,
                                            {{"tvg_unit", "1"}, {"r7_unit", "0"}}},
                             PropertiesCase{{"NoGrabber"},
                                            "board tvg 1 6900917 2.5.1\n",
                                            "--logfile_path=.",
                                            "",
                                            {{"tvg_unit", "1"}}}),
                         CaseName());

}  // namespace
}  // namespace e2e
