// The command runner and the background stream, repeated in one process
// through every kind of ending: afterwards the process holds exactly the
// descriptors and child processes it held before.
#include <gmock/gmock.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "process_census.h"
#include "soak_fixture.h"

namespace {

using std::chrono::steady_clock;
using testing::HasSubstr;

// A program and what RunCommand (or the stream's stop) must report for it:
// nothing when expected is empty, else one fatal failure whose message
// holds expected, after any non-fatal ones.
struct ProgramCase {
  const char *name;
  std::vector<const char *> cmd;  // null-terminated
  std::string expected;
  std::size_t non_fatal = 0;
};

testing::AssertionResult EndsAsExpected(const Failures &failures, const ProgramCase &c) {
  const std::size_t expected_count = c.non_fatal + (c.expected.empty() ? 0 : 1);
  if (failures.size() != expected_count) {
    testing::AssertionResult result = testing::AssertionFailure();
    result << c.name << ": " << failures.size() << " failures instead of " << expected_count;
    for (const testing::TestPartResult &failure : failures) {
      result << "\n" << failure.message();
    }
    return result;
  }
  if (!c.expected.empty() && (!failures.back().fatally_failed() ||
                              !testing::Value(failures.back().message(), HasSubstr(c.expected)))) {
    return testing::AssertionFailure() << c.name << ": " << failures.back().message();
  }
  return testing::AssertionSuccess();
}

class DescriptorSoakTest : public SoakFixture {
 protected:
  // Short enough that a program outliving it costs little.
  DescriptorSoakTest() { command_deadline_ms = 300; }

  Failures RunToCompletion(const ProgramCase &c) {
    return RecordFailures([&] { RunCommand(c.cmd.data()); });
  }

  Failures StartAndStop(const ProgramCase &c, bool let_it_settle) {
    reproc_t *background_process = reproc_new();
    steady_clock::time_point cmd_starttime{};
    steady_clock::time_point cmd_endtime{};
    const Failures failures = RecordFailures([&] {
      ImageStreamStart(c.cmd.data(), background_process, cmd_starttime);
      if (let_it_settle) {
        usleep(100 * 1000);
      }
      ImageStreamStop(background_process, cmd_endtime);
    });
    reproc_destroy(background_process);
    return failures;
  }
};

const ProgramCase kPasses{"passes", {"/bin/echo", "all good", nullptr}, ""};
const ProgramCase kPrintsKeyword{"prints a keyword",
                                 {"/bin/echo", "an Error occurred", nullptr},
                                 "found failure case 'error' in '/bin/echo' output."};
const ProgramCase kExitsNonZero{
    "exits non-zero", {"/bin/false", nullptr}, "Error running /bin/false (errno code: 1)."};
const ProgramCase kMissing{"missing", {"/nonexistent/soak_program", nullptr}, "c_output"};
const ProgramCase kOutlivesDeadline{"outlives the deadline",
                                    {"/bin/sleep", "10", nullptr},
                                    "Error running /bin/sleep (errno code: -110)."};
const ProgramCase kIgnoresTerminate{"ignores SIGTERM past the deadline",
                                    {"/bin/sh", "-c", "trap '' TERM; exec sleep 10", nullptr},
                                    "Error running /bin/sh (errno code: -110)."};

// Mostly quick programs; a deadline costs 0.3 s, one that ignores SIGTERM
// 3.3 s, so those come only a few times.
const ProgramCase &CommandAt(int i) {
  if (i == 500) {
    return kIgnoresTerminate;
  }
  if (i % 200 == 199) {
    return kOutlivesDeadline;
  }
  static const ProgramCase *const kQuick[] = {&kPasses, &kPrintsKeyword, &kExitsNonZero, &kMissing};
  return *kQuick[i % 4];
}

TEST_F(DescriptorSoakTest, ThousandCommandsLeaveNoDescriptorOrProcess) {
  const ProcessCensus before = TakeCensus();
  for (int i = 0; i < 1000; ++i) {
    const ProgramCase &c = CommandAt(i);
    ASSERT_TRUE(EndsAsExpected(RunToCompletion(c), c)) << "run " << i;
  }
  EXPECT_EQ(before, TakeCensus());
}

const ProgramCase kStopsOnTerminate{
    "stops on SIGTERM", {"/bin/sh", "-c", "echo playing; exec sleep 30", nullptr}, ""};
const ProgramCase kEndedBeforeStop{"ended before the stop", {"/bin/echo", "played", nullptr}, ""};
const ProgramCase kMissingPlayer{
    "missing", {"/nonexistent/soak_player", nullptr}, "Expected: (retval) >= (0)", 1};
const ProgramCase kSurvivesTerminate{
    "survives SIGTERM",
    {"/bin/sh", "-c", "trap '' TERM; echo playing; exec sleep 30", nullptr},
    ""};

// Each player that survives SIGTERM costs the 3 s grace period.
const ProgramCase &PlayerAt(int i) {
  if (i == 33 || i == 66) {
    return kSurvivesTerminate;
  }
  static const ProgramCase *const kQuick[] = {&kStopsOnTerminate, &kStopsOnTerminate,
                                              &kEndedBeforeStop, &kMissingPlayer};
  return *kQuick[i % 4];
}

TEST_F(DescriptorSoakTest, HundredStreamStopsLeaveNoDescriptorOrProcess) {
  const ProcessCensus before = TakeCensus();
  for (int i = 0; i < 100; ++i) {
    const ProgramCase &c = PlayerAt(i);
    // Most are stopped at once, racing their start; the survivors must have
    // set their SIGTERM disposition first, or they would not survive.
    const bool let_it_settle = &c == &kSurvivesTerminate;
    ASSERT_TRUE(EndsAsExpected(StartAndStop(c, let_it_settle), c)) << "stream " << i;
  }
  EXPECT_EQ(before, TakeCensus());
}

}  // namespace
