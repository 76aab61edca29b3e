/*
 * Turns a run in which googletest never reached the start of the test program into exit status 1,
 * unless the help or the list was asked for. The listener sets a file-wide flag during the run, so
 * it has to be appended before RUN_ALL_TESTS and the flag read after it.
 */
#include "help_in_place_of_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

bool tests_started = false;

class TestsStart : public testing::EmptyTestEventListener {
  void OnTestProgramStart(const testing::UnitTest &) override { tests_started = true; }
};

// googletest leaves these in argv.
bool HelpAskedFor(int argc, const char *const argv[]) {
  constexpr std::string_view kHelpWords[] = {"--help", "-h", "-?", "/?"};
  // Skips the program name in argv[0], so argc must be at least 1.
  return std::any_of(argv + 1, argv + argc, [&](std::string_view argument) {
    return std::find(std::begin(kHelpWords), std::end(kHelpWords), argument) !=
           std::end(kHelpWords);
  });
}

}  // namespace

void WatchWhetherTheTestsStart() {
  testing::UnitTest::GetInstance()->listeners().Append(new TestsStart);
}

int ExitStatusAfterTheRun(int result, bool unknown_option, int argc, const char *const argv[]) {
  const bool listed = testing::GTEST_FLAG(list_tests) && !unknown_option;
  if (tests_started || listed || HelpAskedFor(argc, argv)) {
    return result;
  }
  std::fputs(
      "No test ran: googletest printed its help in place of the tests, for an argument it took for "
      "an option of its own that it does not know. The exit status is 1.\n",
      stderr);
  return 1;
}
