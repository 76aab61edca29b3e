// With --gtest_repeat, googletest writes its XML or JSON report after every
// round, each over the last. A run interrupted in one round ends before the
// next begins, so the report it leaves holds the interrupted test's failure
// rather than a round of skipped tests.
#pragma once

// Call after testing::InitGoogleTest.
void EndAtTheNextRoundWhenInterrupted();
