// Ending a child: terminate, kill and wait in sequence, the stop actions, and
// what destroying a handle does to a child that still runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_program.h"

namespace reproc_test {
namespace {

const std::vector<std::string> kIgnoresTerminate = {"ignore-term", "out", "ready", "sleep", "5000"};
const std::vector<std::string> kSleeps = {"out", "ready", "sleep", "5000"};

// Started and known to have run its first steps.
Handle Ready(const std::vector<std::string> &steps) {
  Handle process = Started(Child(steps), PipedOptions());
  EXPECT_EQ(ReadUntil(process.get(), REPROC_STREAM_OUT, "ready"), "ready");
  return process;
}

TEST(Sequence, TerminateWaitsKillOnAChildIgnoringTerminate) {
  Handle process = Ready(kIgnoresTerminate);
  EXPECT_GE(reproc_terminate(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), 200), REPROC_ETIMEDOUT);
  EXPECT_GE(reproc_kill(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_SIGKILL);
}

TEST(Sequence, ReapedStatusIsKeptAndSignalsThenDoNothing) {
  Handle process = Started(Child({"exit", "3"}), PipedOptions());
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 3);
  EXPECT_EQ(reproc_wait(process.get(), 0), 3);
  EXPECT_EQ(reproc_terminate(process.get()), 0);
  EXPECT_EQ(reproc_kill(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 3);
}

// The background stream's stop: a program that already ended on its own is
// terminated without error and its own status comes back at once.
TEST(Sequence, ChildThatEndedUnreapedKeepsItsOwnStatus) {
  Handle process = Started(Child({"exit", "4"}), PipedOptions());
  EXPECT_EQ(ReadToEnd(process.get(), REPROC_STREAM_OUT), "");
  EXPECT_GE(reproc_terminate(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), 3000), 4);
}

// A stop whose wait timed out and whose remaining actions are NOOPs has
// timed out. reproc 14.2.5 returns 0 there instead (each NOOP resets its
// result), against its own documentation; the system-reproc build expects
// that, so the defect stays in sight.
#ifdef REPROC_TEST_SYSTEM_LIBRARY
const int kTimedOutBeforeNoops = 0;
#else
const int kTimedOutBeforeNoops = REPROC_ETIMEDOUT;
#endif

struct StopCase : NamedCase {
  std::vector<std::string> steps;
  reproc_stop_actions actions;
  int result;
};

class Stop : public testing::TestWithParam<StopCase> {};

TEST_P(Stop, RunsTheActionsInOrderUntilTheChildEnds) {
  Handle process = Ready(GetParam().steps);
  EXPECT_EQ(reproc_stop(process.get(), GetParam().actions), GetParam().result);
  reproc_kill(process.get());
  reproc_wait(process.get(), REPROC_INFINITE);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Stop,
    testing::Values(
        StopCase{{"wait_only_times_out"},
                 kSleeps,
                 {{REPROC_STOP_WAIT, 100}, {}, {}},
                 kTimedOutBeforeNoops},
        StopCase{{"wait_then_terminate"},
                 kSleeps,
                 {{REPROC_STOP_WAIT, 100}, {REPROC_STOP_TERMINATE, 2000}, {}},
                 REPROC_SIGTERM},
        StopCase{{"noop_is_skipped"},
                 kSleeps,
                 {{REPROC_STOP_NOOP, 0}, {REPROC_STOP_KILL, 2000}, {}},
                 REPROC_SIGKILL},
        StopCase{{"terminate_ignored_then_kill"},
                 kIgnoresTerminate,
                 {{REPROC_STOP_TERMINATE, 100}, {REPROC_STOP_KILL, 2000}, {}},
                 REPROC_SIGKILL},
        StopCase{{"third_action_is_reached"},
                 kIgnoresTerminate,
                 {{REPROC_STOP_WAIT, 50}, {REPROC_STOP_TERMINATE, 50}, {REPROC_STOP_KILL, 2000}},
                 REPROC_SIGKILL},
        StopCase{{"ended_child_gives_its_status"},
                 {"out", "ready", "exit", "6"},
                 {{REPROC_STOP_WAIT, 2000}, {}, {}},
                 6}),
    CaseName());

struct DestroyCase : NamedCase {
  reproc_stop_actions actions;
  int deadline;
};

class Destroy : public testing::TestWithParam<DestroyCase> {};

TEST_P(Destroy, StopsAndReapsARunningChild) {
  reproc_options options = PipedOptions(GetParam().deadline);
  options.stop = GetParam().actions;
  Handle process = Started(Child({"pid", "sleep", "5000"}), options);
  const std::string pid = ReadUntil(process.get(), REPROC_STREAM_OUT, "\n");
  EXPECT_EQ(reproc_destroy(process.release()), nullptr);
  EXPECT_TRUE(IsReaped(std::stoi(pid)));
}

INSTANTIATE_TEST_SUITE_P(
    StopActions, Destroy,
    testing::Values(DestroyCase{{"given_actions"}, {{REPROC_STOP_TERMINATE, 2000}, {}, {}}, 10000},
                    DestroyCase{{"default_waits_for_the_deadline"}, {}, 200}),
    CaseName());

}  // namespace
}  // namespace reproc_test
