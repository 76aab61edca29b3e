// The start deadline: what a run that outlives it returns, and waits that
// are bounded by it.
#include <gtest/gtest.h>

#include <string>

#include "child_program.h"

namespace reproc_test {
namespace {

TEST(Deadline, PassingWhileOutputIsOpenTimesOutAndStillReapsTheChild) {
  // The pid is written before the sleep, so it is read well within the 300 ms and is still in the
  // output after the timeout.
  const RunResult result = RunCaptured(Child({"pid", "sleep", "5000"}), PipedOptions(300));
  EXPECT_EQ(result.status, -110);
  EXPECT_EQ(result.status, REPROC_ETIMEDOUT);
  ASSERT_FALSE(result.output.empty());
  // std::stoi stops at the newline that the child prints after its pid.
  EXPECT_TRUE(IsReaped(std::stoi(result.output))) << "zombie left behind";
}

TEST(Deadline, ChildThatClosedItsOutputIsTerminatedAtTheDeadline) {
  // With both outputs closed the drain ends early, so the deadline passes while waiting for the
  // exit. The result is then the child's end by SIGTERM, 143, and not a timeout.
  EXPECT_EQ(RunCaptured(Child({"close-outputs", "sleep", "5000"}), PipedOptions(300)).status,
            REPROC_SIGTERM);
}

TEST(Deadline, ZeroMeansNone) {
  // If 0 were taken as a deadline that has already passed, the child would not live through its
  // 300 ms sleep to exit with 5.
  EXPECT_EQ(RunCaptured(Child({"sleep", "300", "exit", "5"}), PipedOptions(0)).status, 5);
}

TEST(Deadline, BoundsAWaitAskedToWaitUntilIt) {
  Handle process = Started(Child({"sleep", "5000"}), PipedOptions(200));
  EXPECT_EQ(reproc_wait(process.get(), REPROC_DEADLINE), REPROC_ETIMEDOUT);
  // The timed out wait only reports; the child is still running and has to be killed before the
  // unlimited wait below can return.
  ASSERT_GE(reproc_kill(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_SIGKILL);
}

TEST(Wait, ZeroTimeoutOnARunningChildTimesOut) {
  Handle process = Started(Child({"sleep", "5000"}), PipedOptions());
  // A timeout leaves the handle usable: the same child is waited for three times, and the last
  // wait still gets its status.
  EXPECT_EQ(reproc_wait(process.get(), 0), REPROC_ETIMEDOUT);
  EXPECT_EQ(reproc_wait(process.get(), 100), REPROC_ETIMEDOUT);
  ASSERT_GE(reproc_kill(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_SIGKILL);
}

}  // namespace
}  // namespace reproc_test
