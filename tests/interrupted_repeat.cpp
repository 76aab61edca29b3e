/*
 * Checks for an interruption as each repeated googletest round starts and ends the run there;
 * iteration 0, the first round, skips the check.
 */
#include "interrupted_repeat.h"

#include <gtest/gtest.h>

#include "process/run_interruption.h"

namespace {

class NextRoundWhenInterrupted : public testing::EmptyTestEventListener {
  void OnTestIterationStart(const testing::UnitTest &, int iteration) override {
    if (iteration > 0) {
      EndAsInterruptedIfSignalled();
    }
  }
};

}  // namespace

void EndAtTheNextRoundWhenInterrupted() {
  testing::UnitTest::GetInstance()->listeners().Append(new NextRoundWhenInterrupted);
}
