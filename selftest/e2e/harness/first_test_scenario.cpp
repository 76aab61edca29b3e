/*
 * Runs the program with a filter that selects one test, then checks the outcome together with the
 * log it left. A scenario calls RunFirstTest(), reads OnlyLog() and may hand both to
 * ExpectPassingFirstTest(). ExpectNextRunPasses() goes last, because it adds a log and OnlyLog()
 * expects exactly one.
 */
#include "first_test_scenario.h"

#include <gmock/gmock.h>

#include <vector>

#include "expected_texts.h"
#include "log_checks.h"

namespace e2e {

Outcome FirstTestScenario::RunFirstTest(const std::string &fault) {
  RunSettings settings = WithFault(fault);
  settings.arguments = {"--gtest_filter=*grab_tvgtest256"};
  return RunProgram(settings);
}

RunLogFile FirstTestScenario::OnlyLog() const {
  const std::vector<RunLogFile> logs = RunLogs();
  EXPECT_EQ(1u, logs.size());
  if (logs.empty()) {
    return {};
  }
  ExpectSetUpLines(logs[0], scratch.run_dir(), scratch.temp_location());
  return logs[0];
}

void FirstTestScenario::ExpectPassingFirstTest(const Outcome &outcome, const RunLogFile &log) {
  EXPECT_EQ(0, outcome.child.status) << outcome.child.out;
  // This must be an ASSERT: it returns before tests[0] is read from a report that may be empty.
  ASSERT_THAT(outcome.report.ran_names(), testing::ElementsAre(kFirstTest));
  EXPECT_THAT(outcome.report.tests[0].failures, testing::IsEmpty());
  ExpectPassingLog(log, Capture{kTvgtest256, TempDirOf(log)}, scratch.run_dir(),
                   scratch.temp_location());
}

void FirstTestScenario::ExpectNextRunPasses() {
  const Outcome next = RunFirstTest("");
  const std::vector<RunLogFile> logs = RunLogs();
  ASSERT_FALSE(logs.empty());
  // Earlier runs may have left logs too, so the last one is taken as this run's.
  ExpectSetUpLines(logs.back(), scratch.run_dir(), scratch.temp_location());
  ExpectPassingFirstTest(next, logs.back());
}

}  // namespace e2e
