// Where to look after a failure: the console names the failed test's run
// log right after its first failure, so that no one has to find which of the
// randomly numbered logs is its own. The path is the one the test recorded
// as its "run_log" property; a test without one gets no line.
#pragma once

// Call after testing::InitGoogleTest.
void NameTheRunLogAfterTheFirstFailure();
