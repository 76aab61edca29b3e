// A wait sleeps in the kernel: a second of waiting costs next to no CPU time.
// The bound is a generous behaviour limit, not a performance figure.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "child_program.h"

namespace reproc_test {
namespace {

int64_t NanosecondsOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST(WaitCost, OneSecondWaitBurnsAlmostNoCpu) {
  Handle process = Started(Child({"sleep", "5000"}), PipedOptions());
  const int64_t cpu_before = NanosecondsOf(CLOCK_PROCESS_CPUTIME_ID);
  const int64_t wall_before = NanosecondsOf(CLOCK_MONOTONIC);
  EXPECT_EQ(reproc_wait(process.get(), 1000), REPROC_ETIMEDOUT);
  const int64_t wall_ms = (NanosecondsOf(CLOCK_MONOTONIC) - wall_before) / 1000000;
  const int64_t cpu_ms = (NanosecondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpu_before) / 1000000;
  EXPECT_GE(wall_ms, 1000) << "the wait gave up early";
  EXPECT_LT(cpu_ms, 50);
  ASSERT_GE(reproc_kill(process.get()), 0);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_SIGKILL);
}

}  // namespace
}  // namespace reproc_test
