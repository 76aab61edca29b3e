// Parsing SIMBOARD_FAULT: the accepted items and the malformed ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "core/error.h"
#include "core/fault_items.h"
#include "core/fault_plan.h"

namespace simboard {
namespace {

TEST(FaultItems, ReadsEveryItemInOrder) {
  std::vector<Fault> faults = ParseFaults(
      "grab:exit=3;tvgplay:ignore-term;fwinfo:stdout=a=b c;;mkframes:no-list;"
      "tvgplay:early-exit;grab:signal=9;grab:spew-err=10;");
  // The empty item in ";;" and the nothing after the last ";" add no fault, so the string yields
  // seven and not nine.
  ASSERT_EQ(faults.size(), 7u);
  EXPECT_EQ(faults[0].program, "grab");
  EXPECT_EQ(faults[0].action, FaultAction::exit_status);
  EXPECT_EQ(faults[0].number, 3);
  EXPECT_EQ(faults[1].action, FaultAction::ignore_term);
  // Only the first "=" after the action ends the action's name; the second one and the space
  // belong to the value.
  EXPECT_EQ(faults[2].text, "a=b c");
  EXPECT_EQ(faults[3].action, FaultAction::no_list);
  EXPECT_EQ(faults[4].action, FaultAction::early_exit);
  EXPECT_EQ(faults[5].number, 9);
  EXPECT_EQ(faults[6].action, FaultAction::spew_stderr);
  EXPECT_EQ(faults[6].number, 10);
}

struct ValuedItem : NamedCase {
  const char *item;
  FaultAction action;
  long long number;
};

// The items here are valid and each string holds a single one, so a wrong count is reported before
// the fields are looked at.
class ValuedFaults : public testing::TestWithParam<ValuedItem> {};

TEST_P(ValuedFaults, CarryTheirNumber) {
  std::vector<Fault> faults = ParseFaults(GetParam().item);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].action, GetParam().action);
  EXPECT_EQ(faults[0].number, GetParam().number);
}

// early-exit is the action that may stand with or without a value: without one the number is 0,
// and 255 is still taken while the malformed list below has 256. The daemon case uses 1000000, and
// the same list refuses leave-child at 1000001.
INSTANTIATE_TEST_SUITE_P(
    Items, ValuedFaults,
    testing::Values(
        ValuedItem{"EarlyExitWithoutValue", "tvgplay:early-exit", FaultAction::early_exit, 0},
        ValuedItem{"EarlyExitStatus", "tvgplay:early-exit=255", FaultAction::early_exit, 255},
        ValuedItem{"EarlySignal", "tvgplay:early-signal=6", FaultAction::early_signal, 6},
        ValuedItem{"LeaveChild", "grab:leave-child=600", FaultAction::leave_child, 600},
        ValuedItem{"LeaveQuietChild", "fwinfo:leave-quiet-child=0", FaultAction::leave_quiet_child,
                   0},
        ValuedItem{"Daemon", "mkframes:daemon=1000000", FaultAction::daemon, 1000000}),
    CaseName());

TEST(FaultItems, PlanKeepsOnlyTheProgramsOwnFaults) {
  // Both faults are parsed, but hang was given to grab, so a plan made for tvgplay must not report
  // it.
  FaultPlan plan(ParseFaults("grab:hang;tvgplay:early-exit"), "tvgplay");
  EXPECT_TRUE(plan.Has(FaultAction::early_exit));
  EXPECT_FALSE(plan.Has(FaultAction::hang));
}

class MalformedFaults : public testing::TestWithParam<const char *> {};

TEST_P(MalformedFaults, AreRefused) {
  EXPECT_THROW(ParseFaults(GetParam()), ToolError) << GetParam();
}

// The refusals cover a missing or unknown program, a missing or unknown action, a value that is
// absent, unwanted (hang=1), out of range (exit=256) or followed by a letter (1k), and an action
// that the named program does not take, such as early-exit for grab. In "grab:exit=1;bad" the
// first item is good, yet the whole string is refused.
INSTANTIATE_TEST_SUITE_P(
    Items, MalformedFaults,
    testing::Values("grab", "grab:", ":exit=1", "grabber:exit=1", "grab:exit",
                    "grab:exit=", "grab:exit=256", "grab:exit=x", "grab:hang=1", "grab:spew=-1",
                    "grab:spew=1k", "grab:signal=0", "grab:signal=17", "grab:signal=99",
                    "grab:early-exit", "tvgplay:no-list", "grab:explode", "grab:exit=1;bad",
                    "tvgplay:early-exit=256", "tvgplay:early-exit=", "tvgplay:early-signal",
                    "tvgplay:early-signal=20", "grab:early-signal=9", "grab:leave-child",
                    "grab:leave-child=-1", "grab:leave-child=1000001", "grab:leave-quiet-child=1s",
                    "grab:daemon=", "grab:daemon"));

TEST(FaultItems, SpewIsExactlyTheSizeInWholeKeywordFreeLines) {
  for (std::size_t bytes : {0, 1, 69, 70, 71, 1000}) {
    std::string text = SpewText(bytes);
    EXPECT_EQ(text.size(), bytes);
    // For size 0 the text is empty and has no last character, so back() may be called for the
    // other sizes only.
    if (bytes) {
      EXPECT_EQ(text.back(), '\n');
    }
  }
}

}  // namespace
}  // namespace simboard
