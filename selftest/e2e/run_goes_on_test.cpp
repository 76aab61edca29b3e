// What does not stop a run: a signal that was ignored when the program
// started (trap '', nohup), a launcher's signal state, and a standard output
// that closes under it (| head -1). The run goes on to its end and passes, with both logs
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

// A launcher state that would hide the children's ends or the signals from
// the program: SIGCHLD ignored (the kernel would reap every tool itself) or
// the signals blocked. The run passes as under a plain launcher.
struct LauncherStateCase : NamedCase {
  std::vector<std::string> wrapper;  // sets the state, then execs the launcher
};

class LauncherState : public RunGoesOn, public testing::WithParamInterface<LauncherStateCase> {};

TEST_P(LauncherState, DoesNotReachTheRun) {
  RunSettings settings;
  settings.wrapper = GetParam().wrapper;
  const Outcome outcome = RunProgram(settings);
  EXPECT_EQ(0, outcome.child.status) << outcome.child.out << outcome.child.err;
  ExpectBothTestsPassed(outcome.report, RunLogs(), scratch);
}

INSTANTIATE_TEST_SUITE_P(
    Inherited, LauncherState,
    testing::Values(LauncherStateCase{{"SigchldIgnored"}, {"env", "--ignore-signal=CHLD"}},
                    LauncherStateCase{{"SignalsBlocked"},
                                      {"env", "--block-signal=INT,TERM,HUP,QUIT,CHLD,PIPE"}}),
    CaseName());

// Under nohup in a session of its own, the hang-up of a closing terminal
// reaches the whole process group: the program and the tools it runs. With
// our process library the tools keep the launcher's protection and the run
// passes; the real reproc resets every disposition in its children, so the
// capture dies of it and the run fails, naming the signal, while the next
// test passes.
TEST_F(RunGoesOn, NohupProtectsTheToolsFromTheGroupsHangUp) {
  RunSettings settings;
  settings.wrapper = {"setsid", "nohup"};
  const std::unique_ptr<StartedProgram> program = StartProgram(settings);
  ASSERT_TRUE(RunLogShows("\nRunning: ./grab "));
  ASSERT_EQ(0, kill(-program->pid(), SIGHUP));
  const ProgramEnd end = Finish(*program);
#ifndef WITH_SYSTEM_REPROC
  ExpectBothPassedWithCompleteLogs(end);
#else
  EXPECT_EQ("exit 1", end.how) << end.out << end.err;
  const GtestReport report = Report(end);
  ASSERT_THAT(report.ran_names(), testing::ElementsAre(kFirstTest, kSecondTest));
  EXPECT_THAT(report.tests[0].failures,
              testing::Contains(testing::HasSubstr("killed by " + SignalText(SIGHUP))));
  EXPECT_TRUE(report.tests[1].passed());
#endif
}

// The pipe is closed once the program's first line came through, as head -1
// does: every later write to standard output fails.
TEST_F(RunGoesOn, StandardOutputClosedAfterTheFirstLine) {
  const std::unique_ptr<StartedProgram> program = StartProgram({}, StandardOutput::kPipe);
  EXPECT_EQ("[==========] Running 2 tests from 1 test suite.", program->FirstLineThenClose());
  ExpectBothPassedWithCompleteLogs(Finish(*program));
}

}  // namespace
}  // namespace e2e
