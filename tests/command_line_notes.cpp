/*
 * Tells the user on stderr about arguments and flag file lines that will have no effect, and about
 * a filter that selects nothing. NoteCommandLine sorts each leftover argument into the program's
 * own, a googletest lookalike or something else, then goes through the flag files. Its result
 * covers only the googletest lookalikes and the unread flag file lines; other ignored arguments
 * are named but do not change it. The filter can be judged only once googletest has applied it, so
 * that note waits in a listener, which has to be appended before the tests are run.
 */
#include "command_line_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/run_outcome_text.h"
#include "googletest_options.h"
#include "nearest_option.h"
#include "run_options.h"

namespace {

// Matches by prefix, so an option followed by any value counts as the program's own.
bool IsOwnOption(std::string_view argument) {
  return std::any_of(std::begin(kRunOptions), std::end(kRunOptions),
                     [&](std::string_view option) { return argument.rfind(option, 0) == 0; });
}

// ": did you mean --gtest_filter=?"; for the option itself, with a value
// googletest could not read (a number that is none), that; or a full stop.
std::string Suggestion(std::string_view argument) {
  const std::optional<std::string> meant = NearestOption(argument);
  if (!meant) {
    return ".";
  }
  // The argument already begins with the suggested option and its '=', so the name is right and
  // only the value can be at fault; proposing the same option again would not help.
  if (meant->back() == '=' && argument.rfind(*meant, 0) == 0) {
    return ": googletest could not read its value.";
  }
  return ": did you mean " + *meant + "?";
}

void NoteIgnored(std::string_view argument) {
  // The converted form is for display only; the nearest option is looked up from the raw argument.
  const std::string word = ShownOnConsole(argument);
  const std::optional<std::string> meant = NearestOption(argument);
  if (meant) {
    std::fprintf(stderr, "Ignored argument '%s': did you mean %s?\n", word.c_str(), meant->c_str());
  } else {
    std::fprintf(stderr,
                 "Ignored argument '%s': neither an option of this program nor one of "
                 "googletest's.\n",
                 word.c_str());
  }
}

void NoteUnknownGoogletestOption(std::string_view argument, const std::string &where) {
  const std::string word = ShownOnConsole(argument);
  std::fprintf(stderr, "Unknown googletest option '%s'%s%s\n", word.c_str(), where.c_str(),
               Suggestion(argument).c_str());
}

// A file that cannot be opened gives no lines, and so no notes.
std::vector<std::string> LinesOf(const std::string &path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

// googletest reads a flag file line by line, its own options only.
bool NoteUnreadFlagFileLines(const std::string &path) {
  bool any = false;
  for (const std::string &line : LinesOf(path)) {
    if (line.empty() || GoogletestReadsFlagFileLine(line)) {
      continue;
    }
    if (IsOwnOption(line)) {
      std::fprintf(stderr,
                   "Option '%s' in the flag file %s is not read there: the program reads its own "
                   "options from the command line only.\n",
                   ShownOnConsole(line).c_str(), path.c_str());
    } else {
      NoteUnknownGoogletestOption(line, " in the flag file " + path);
    }
    any = true;
  }
  return any;
}

bool NoneSelected(const testing::UnitTest &unit_test) {
  for (int i = 0; i < unit_test.total_test_suite_count(); ++i) {
    const testing::TestSuite &suite = *unit_test.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const testing::TestInfo &test = *suite.GetTestInfo(j);
      // A test left to another shard also counts as selected, so a shard that gets no tests of its
      // own does not blame the filter.
      if (test.should_run() || test.is_in_another_shard()) {
        return false;
      }
    }
  }
  return true;
}

// Goes through the total counts, so disabled and filtered-out tests are listed too.
void ListTests(const testing::UnitTest &unit_test) {
  for (int i = 0; i < unit_test.total_test_suite_count(); ++i) {
    const testing::TestSuite &suite = *unit_test.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      std::fprintf(stderr, "  %s.%s\n", suite.name(), suite.GetTestInfo(j)->name());
    }
  }
}

// Told at the program's start, after the filter chose and before the tests
// run: once, also when googletest repeats the run.
class NoTestSelectedNote : public testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const testing::UnitTest &unit_test) override {
    // NoneSelected is also true for a program without tests, where the filter is not the cause and
    // there is nothing to list.
    if (unit_test.total_test_count() == 0 || !NoneSelected(unit_test)) {
      return;
    }
    const std::string filter = testing::GTEST_FLAG(filter);
    std::fprintf(stderr, "The test filter '%s' selects no test. The tests are:\n", filter.c_str());
    ListTests(unit_test);
    std::fflush(stderr);
  }
};

}  // namespace

bool NoteCommandLine(int argc, const char *const argv[],
                     const std::vector<std::string> &flag_files) {
  bool ignored = false;
  bool unknown_to_googletest = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (IsOwnOption(argument) || argument == "--help") {
      continue;
    }
    if (LooksLikeGoogletestOption(argument)) {
      NoteUnknownGoogletestOption(argument, "");
      unknown_to_googletest = true;
    } else {
      NoteIgnored(argument);
      ignored = true;
    }
  }
  for (const std::string &path : flag_files) {
    // The call stands left of the || so that it runs for every file; the other way round, one
    // unknown option would silence the notes on all later files.
    unknown_to_googletest = NoteUnreadFlagFileLines(path) || unknown_to_googletest;
  }
  // Printed once after all the notes, however many arguments were ignored, and not when only
  // googletest lookalikes were found.
  if (ignored) {
    std::fputs(
        "The program's own options are --cfg_path=DIR and --logfile_path=DIR, each with its "
        "value after the '='; --help lists googletest's.\n",
        stderr);
  }
  std::fflush(stderr);
  return unknown_to_googletest;
}

void NoteWhenNoTestIsSelected() {
  // The listener list takes ownership and deletes the note, so it must come from new and not be
  // freed here.
  testing::UnitTest::GetInstance()->listeners().Append(new NoTestSelectedNote);
}
