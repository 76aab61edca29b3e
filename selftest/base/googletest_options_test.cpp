// Which words googletest reads as its own options, which it takes for a
// mistyped one of its own, and the flag files a command line names.
#include "googletest_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace {

// Runs single words through two predicates, one for lines of a flag file and one for command-line
// arguments, and a whole argument vector through the function that collects flag file names. The
// two parameterized suites share one row type, whose expected answer is that of whichever
// predicate the suite calls. Nothing is parsed by googletest itself here, so its real options stay
// untouched.
struct WordCase : NamedCase {
  std::string word;
  bool expected;
};

class FlagFileLineTest : public testing::TestWithParam<WordCase> {};

TEST_P(FlagFileLineTest, IsReadOnlyWhenGoogletestParsesIt) {
  EXPECT_EQ(GetParam().expected, GoogletestReadsFlagFileLine(GetParam().word));
}

// A row's inner braces fill the NamedCase base, the rest its own fields. 4294967296 is 2 to the
// 32nd, one more than 32 bits can hold, so it is refused, while an empty number is accepted.
INSTANTIATE_TEST_SUITE_P(
    Lines, FlagFileLineTest,
    testing::Values(WordCase{{"text_value"}, "--gtest_filter=*256", true},
                    WordCase{{"text_value_missing"}, "--gtest_filter", false},
                    WordCase{{"flag_alone"}, "--gtest_shuffle", true},
                    WordCase{{"flag_with_a_value"}, "--gtest_shuffle=0", true},
                    WordCase{{"flag_with_a_carriage_return"}, "--gtest_shuffle\r", false},
                    WordCase{{"number"}, "--gtest_repeat=-1", true},
                    WordCase{{"number_empty"}, "--gtest_repeat=", true},
                    WordCase{{"number_that_is_none"}, "--gtest_repeat=twice", false},
                    WordCase{{"number_out_of_range"}, "--gtest_repeat=4294967296", false},
                    WordCase{{"name_run_on"}, "--gtest_shuffled", false},
                    WordCase{{"single_dash"}, "-gtest_filter=*256", false},
                    WordCase{{"a_flag_file"}, "--gtest_flagfile=more", false},
                    WordCase{{"own_option"}, "--cfg_path=/x", false}),
    CaseName());

class GoogletestPrefixTest : public testing::TestWithParam<WordCase> {};

TEST_P(GoogletestPrefixTest, MarksWhatGoogletestTakesForItsOwn) {
  EXPECT_EQ(GetParam().expected, LooksLikeGoogletestOption(GetParam().word));
}

// Only the prefix decides, so the misspelt --gtest_filer counts as googletest's. The exception for
// internal flags holds for the underscore spelling alone: --gtest-internal_flag is still marked.
INSTANTIATE_TEST_SUITE_P(
    Words, GoogletestPrefixTest,
    testing::Values(WordCase{{"two_dashes"}, "--gtest_filer=x", true},
                    WordCase{{"one_dash"}, "-gtest_filter=x", true},
                    WordCase{{"slash_and_dash"}, "/gtest-filter=x", true},
                    WordCase{{"internal"}, "--gtest_internal_flag", false},
                    WordCase{{"internal_with_a_dash"}, "--gtest-internal_flag", true},
                    WordCase{{"without_a_dash"}, "gtest_filter=x", false},
                    WordCase{{"own_option"}, "--cfg_path", false},
                    WordCase{{"help"}, "--help", false}),
    CaseName());

TEST(FlagFilesNamedIn, AreTheValuesOfEachFlagFileOptionInOrder) {
  // Seven words and a closing null pointer, which the count of 7 leaves out. The bare
  // --gtest_flagfile and the single-dash form yield nothing. c=d shows that the value starts after
  // the first equals sign, and an empty value is kept as an entry.
  const char *const argv[] = {
      "./program",         "--gtest_flagfile=a",   "--cfg_path=x",      "--gtest_flagfile",
      "-gtest_flagfile=b", "--gtest_flagfile=c=d", "--gtest_flagfile=", nullptr};
  EXPECT_EQ((std::vector<std::string>{"a", "c=d", ""}), FlagFilesNamedIn(7, argv));
}

}  // namespace
