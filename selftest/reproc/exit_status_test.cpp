// How a child's end is reported: its exit status, or 128 + the signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_program.h"

namespace reproc_test {
namespace {

// An aggregate with a base class, so each case below opens with a braced group for NamedCase,
// followed by the steps and the expected status.
struct EndingCase : NamedCase {
  std::vector<std::string> steps;
  int status;
};

class ChildEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(ChildEnding, ReportedByRunEx) {
  // Start, drain and wait happen in one call here, while the next test starts and waits itself
  // without reading; both must report the same number.
  EXPECT_EQ(RunCaptured(Child(GetParam().steps), PipedOptions()).status, GetParam().status);
}

TEST_P(ChildEnding, ReportedByWait) {
  Handle process = Started(Child(GetParam().steps), PipedOptions());
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), GetParam().status);
}

// 255 is the largest status that fits the eight bits an exit code has. Raising signal 10 ends the
// child by that signal's default action and is reported as 138.
INSTANTIATE_TEST_SUITE_P(Statuses, ChildEnding,
                         testing::Values(EndingCase{{"exit_0"}, {"exit", "0"}, 0},
                                         EndingCase{{"exit_1"}, {"exit", "1"}, 1},
                                         EndingCase{{"exit_2"}, {"exit", "2"}, 2},
                                         EndingCase{{"exit_255"}, {"exit", "255"}, 255},
                                         EndingCase{
                                             {"raised_signal_10"}, {"raise", "10"}, 128 + 10}),
                         CaseName());

TEST(SignalEnding, TerminateGives143AndKill137) {
  // The constants follow the same rule as the raised signal: 128 + 15 for SIGTERM and 128 + 9 for
  // SIGKILL.
  EXPECT_EQ(REPROC_SIGTERM, 143);
  EXPECT_EQ(REPROC_SIGKILL, 137);

  // The 5 s sleep is far longer than the signal takes to arrive, so an exit with 0 would mean that
  // the signal had no effect.
  Handle terminated = Started(Child({"sleep", "5000"}), PipedOptions());
  ASSERT_GE(reproc_terminate(terminated.get()), 0);
  EXPECT_EQ(reproc_wait(terminated.get(), REPROC_INFINITE), REPROC_SIGTERM);

  Handle killed = Started(Child({"sleep", "5000"}), PipedOptions());
  ASSERT_GE(reproc_kill(killed.get()), 0);
  EXPECT_EQ(reproc_wait(killed.get(), REPROC_INFINITE), REPROC_SIGKILL);
}

}  // namespace
}  // namespace reproc_test
