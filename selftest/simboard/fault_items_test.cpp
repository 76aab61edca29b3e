// Parsing SIMBOARD_FAULT: the accepted items and the malformed ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fault_plan.h"
#include "core/fault_items.h"

namespace simboard {
namespace {

TEST(FaultSpec, ReadsEveryItemInOrder) {
  std::vector<Fault> faults = parse_faults(
      "grab:exit=3;tvgplay:ignore-term;fwinfo:stdout=a=b c;;mkframes:no-list;"
      "tvgplay:early-exit;grab:signal=9;grab:spew-err=10;");
  ASSERT_EQ(faults.size(), 7u);
  EXPECT_EQ(faults[0].program, "grab");
  EXPECT_EQ(faults[0].action, FaultAction::exit_status);
  EXPECT_EQ(faults[0].number, 3);
  EXPECT_EQ(faults[1].action, FaultAction::ignore_term);
  EXPECT_EQ(faults[2].text, "a=b c");
  EXPECT_EQ(faults[3].action, FaultAction::no_list);
  EXPECT_EQ(faults[4].action, FaultAction::early_exit);
  EXPECT_EQ(faults[5].number, 9);
  EXPECT_EQ(faults[6].action, FaultAction::spew_stderr);
  EXPECT_EQ(faults[6].number, 10);
}

TEST(FaultSpec, PlanKeepsOnlyTheProgramsOwnFaults) {
  FaultPlan plan(parse_faults("grab:hang;tvgplay:early-exit"), "tvgplay");
  EXPECT_TRUE(plan.has(FaultAction::early_exit));
  EXPECT_FALSE(plan.has(FaultAction::hang));
}

class MalformedFaults : public testing::TestWithParam<const char*> {};

TEST_P(MalformedFaults, AreRefused) {
  EXPECT_THROW(parse_faults(GetParam()), ToolError) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    Items, MalformedFaults,
    testing::Values("grab", "grab:", ":exit=1", "grabber:exit=1", "grab:exit",
                    "grab:exit=", "grab:exit=256", "grab:exit=x", "grab:hang=1",
                    "grab:spew=-1", "grab:spew=1k", "grab:signal=0", "grab:signal=17",
                    "grab:signal=99", "grab:early-exit", "tvgplay:no-list",
                    "grab:explode", "grab:exit=1;bad"));

TEST(FaultSpec, SpewIsExactlyTheSizeInWholeKeywordFreeLines) {
  for (std::size_t bytes : {0, 1, 69, 70, 71, 1000}) {
    std::string text = spew_text(bytes);
    EXPECT_EQ(text.size(), bytes);
    if (bytes) {
      EXPECT_EQ(text.back(), '\n');
    }
  }
}

}  // namespace
}  // namespace simboard
