#include "command_line_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kOwnOptions[] = {"--cfg_path=", "--logfile_path="};

// An option name this close to one of ours (a letter left out, added or
// changed, "-" for "_") is taken for a mistyping of it.
constexpr size_t kMostEdits = 2;

bool IsOwnOption(std::string_view argument) {
  return std::any_of(std::begin(kOwnOptions), std::end(kOwnOptions),
                     [&](std::string_view option) { return argument.rfind(option, 0) == 0; });
}

// googletest's own, left in argv because it did not recognise them: it
// prints its help for those, so they are its to answer.
bool IsGoogleTestWord(std::string_view argument) {
  if (argument == "--help") {
    return true;
  }
  for (std::string_view dashes : {"--", "-", "/"}) {
    if (argument.rfind(dashes, 0) == 0) {
      const std::string_view name = argument.substr(dashes.size());
      return name.rfind("gtest_", 0) == 0 || name.rfind("gtest-", 0) == 0;
    }
  }
  return false;
}

std::string LowerCase(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

size_t EditDistance(std::string_view from, std::string_view to) {
  std::vector<size_t> row(to.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= from.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= to.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] != to[j - 1])});
      diagonal = above;
    }
  }
  return row[to.size()];
}

// The option of ours that an argument was likely meant to be: its name (the
// part before any "=") in any letter case, or a near spelling of it.
std::optional<std::string_view> MeantOption(std::string_view argument) {
  const std::string name = LowerCase(argument.substr(0, argument.find('=')));
  for (std::string_view option : kOwnOptions) {
    const std::string_view option_name = option.substr(0, option.size() - 1);
    if (EditDistance(name, option_name) <= kMostEdits) {
      return option;
    }
  }
  return std::nullopt;
}

void NoteIgnored(std::string_view argument) {
  const std::optional<std::string_view> meant = MeantOption(argument);
  const std::string word(argument);
  if (meant) {
    std::fprintf(stderr, "Ignored argument '%s': did you mean %.*s?\n", word.c_str(),
                 static_cast<int>(meant->size()), meant->data());
  } else {
    std::fprintf(stderr,
                 "Ignored argument '%s': neither an option of this program nor one of "
                 "googletest's.\n",
                 word.c_str());
  }
}

bool NoneSelected(const testing::UnitTest &unit_test) {
  for (int i = 0; i < unit_test.total_test_suite_count(); ++i) {
    const testing::TestSuite &suite = *unit_test.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const testing::TestInfo &test = *suite.GetTestInfo(j);
      if (test.should_run() || test.is_in_another_shard()) {
        return false;
      }
    }
  }
  return true;
}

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

void NoteIgnoredArguments(int argc, const char *const argv[]) {
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!IsOwnOption(argument) && !IsGoogleTestWord(argument)) {
      NoteIgnored(argument);
      any = true;
    }
  }
  if (any) {
    std::fputs(
        "The program's own options are --cfg_path=DIR and --logfile_path=DIR, each with its "
        "value after the '='; --help lists googletest's.\n",
        stderr);
    std::fflush(stderr);
  }
}

void NoteWhenNoTestIsSelected() {
  testing::UnitTest::GetInstance()->listeners().Append(new NoTestSelectedNote);
}
