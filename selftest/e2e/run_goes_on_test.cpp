// What does not stop a run: a signal that was ignored when the program
// started (trap '', nohup), and a standard output that closes under it
// (| head -1). The run goes on to its end and passes, with both logs
// complete and nothing left behind.
#include <gmock/gmock.h>
#include <signal.h>

#include <memory>

#include "case_name.h"
#include "expected_texts.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

class RunGoesOn : public Scenario {
 protected:
  void ExpectBothPassedWithCompleteLogs(const ProgramEnd &end) {
    EXPECT_EQ("exit 0", end.how) << end.out << end.err;
    ExpectBothTestsPassed(Report(end), RunLogs(), scratch);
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

INSTANTIATE_TEST_SUITE_P(AtStart, IgnoredSignal,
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
