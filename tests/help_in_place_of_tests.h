// googletest answers an option of its own that it does not know with its help
// in place of the tests, and with exit status 0: a CI job with a mistyped
// option would pass without a test. Such a run exits with 1 instead; a run
// that asked for the help or for the list of tests keeps googletest's status.
#pragma once

// Call after testing::InitGoogleTest: notes whether the tests start.
void WatchWhetherTheTestsStart();

// RUN_ALL_TESTS's result, or 1, told on standard error, when no test ran and
// neither the help (--help, -h, -?, /?) nor the list (--gtest_list_tests) of
// tests is what googletest printed on request. `unknown_option`: googletest
// met an option it does not know (NoteCommandLine), so it printed its help
// even where the list was asked for.
int ExitStatusAfterTheRun(int result, bool unknown_option, int argc, const char *const argv[]);
