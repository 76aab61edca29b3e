// What does not stop a run: a signal that was ignored when the program
// started (trap '', nohup), and a standard output that closes under it
// (| head -1). The run goes on to its end and passes, with both logs
// complete and nothing left behind.
#include <gmock/gmock.h>
#include <signal.h>

#include <memory>

#include "case_name.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

using testing::ElementsAre;

class RunGoesOn : public Scenario {
 protected:
  void ExpectBothPassedWithCompleteLogs(const ProgramEnd &end) {
    EXPECT_EQ("exit 0", end.how) << end.out << end.err;
    const GtestReport report = Report(end);
    ASSERT_THAT(report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
    for (const TestVerdict &test : report.tests) EXPECT_TRUE(test.passed()) << test.full_name;
    const std::vector<RunLogFile> logs = RunLogs();
    ASSERT_EQ(2u, logs.size());
    const Capture first(kTvgtest256, TempDirOf(logs[0]));
    const Capture second(kStdmono14, TempDirOf(logs[1]));
    ExpectPassingLog(logs[0], first, scratch.run_dir(), scratch.temp_location());
    ExpectPassingLog(logs[1], second, scratch.run_dir(), scratch.temp_location());
    ExpectPlayerOutput(logs[0], first.units);
    ExpectPlayerOutput(logs[1], second.units);
    EXPECT_EQ(Concatenated(PassingJournal(first), PassingJournal(second)),
              PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
  }
};

struct IgnoredSignalCase : NamedCase {
  std::vector<std::string> wrapper;  // ignores the signal, then execs the launcher
  int signal_number;
};

class IgnoredSignal : public RunGoesOn, public testing::WithParamInterface<IgnoredSignalCase> {};

// Sent while the first capture runs.
TEST_P(IgnoredSignal, StaysIgnored) {
  RunSettings settings;
  settings.wrapper = GetParam().wrapper;
  const std::unique_ptr<StartedProgram> program = StartProgram(settings);
  ASSERT_TRUE(RunLogShows("\nRunning: ./grab "));
  program->Signal(GetParam().signal_number);
  ExpectBothPassedWithCompleteLogs(Finish(*program));
}

std::vector<std::string> Trapping(const std::string &signal_name) {
  return {"sh", "-c", "trap '' " + signal_name + "; exec \"$@\"", "sh"};
}

INSTANTIATE_TEST_SUITE_P(
    AtStart, IgnoredSignal,
    testing::Values(IgnoredSignalCase{{"TrapInt"}, Trapping("INT"), SIGINT},
                    IgnoredSignalCase{{"TrapTerm"}, Trapping("TERM"), SIGTERM},
                    IgnoredSignalCase{{"Nohup"}, {"nohup"}, SIGHUP}),
    CaseName());

// The pipe is closed once the program's first line came through, as head -1
// does: every later write to standard output fails.
TEST_F(RunGoesOn, StandardOutputClosedAfterTheFirstLine) {
  const std::unique_ptr<StartedProgram> program = StartProgram({}, StandardOutput::kPipe);
  EXPECT_EQ("[==========] Running 2 tests from 1 test suite.", program->FirstLineThenClose());
  ExpectBothPassedWithCompleteLogs(Finish(*program));
}

}  // namespace
}  // namespace e2e
