// How the program tells a mistyped option: which words googletest reads as
// its own options or takes for a mistyped one of its own, the flag files a
// command line names, and the nearest option to a mistyped argument.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "googletest_options.h"
#include "nearest_option.h"

namespace {

// Follows a suspicious argument through the decisions made about it: whether googletest would read
// it, whether its prefix makes it googletest's business, and which known option it comes nearest
// to. The first two answers are booleans and share a row type; the third is an optional string and
// has its own. A separate test passes a whole argument vector to collect the flag files named in
// it. The functions are called directly, and no state passes from one test to another.
struct WordCase : NamedCase {
  std::string word;
  bool expected;
};

class FlagFileLineTest : public testing::TestWithParam<WordCase> {};

TEST_P(FlagFileLineTest, IsReadOnlyWhenGoogletestParsesIt) {
  // The comparison works both ways: a line wrongly accepted fails the test just as one wrongly
  // refused.
  EXPECT_EQ(GetParam().expected, GoogletestReadsFlagFileLine(GetParam().word));
}

// The match is exact up to the equals sign. --gtest_shuffled runs on past a known name and is
// refused, and so is a trailing carriage return, as a file with CRLF line ends would leave. A
// boolean flag may stand alone, but --gtest_filter needs its value.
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

// One dash, two dashes or a slash may lead, and a dash may replace the underscore after gtest.
// With no leading mark the word is not an option at all.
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
  const char *const argv[] = {
      "./program",         "--gtest_flagfile=a",   "--cfg_path=x",      "--gtest_flagfile",
      "-gtest_flagfile=b", "--gtest_flagfile=c=d", "--gtest_flagfile=", nullptr};
  // Order and content both count: a from index 1, c=d from index 5 and the empty string from index
  // 6. The extra parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"a", "c=d", ""}), FlagFilesNamedIn(7, argv));
}

struct NearestCase : NamedCase {
  std::string argument;
  // Holds the option as it is to be suggested, with a closing equals sign if it takes a value;
  // nullopt when nothing is near enough.
  std::optional<std::string> nearest;
};

class NearestOptionTest : public testing::TestWithParam<NearestCase> {};

TEST_P(NearestOptionTest, IsTheClosestOrNone) {
  EXPECT_EQ(GetParam().nearest, NearestOption(GetParam().argument));
}

// The value plays no part: --cfgpath=/x lacks one underscore of --cfg_path= whatever follows.
// Letter case and a missing dash are forgiven too, and --output is matched though it lacks the
// gtest_ prefix. The last row has 99 letters l too many, 113 characters in all, and must give
// none.
INSTANTIATE_TEST_SUITE_P(
    Arguments, NearestOptionTest,
    testing::Values(
        NearestCase{{"letter_left_out"}, "--cfgpath=/x", "--cfg_path="},
        NearestCase{{"part_left_out"}, "--log_path=x", "--logfile_path="},
        NearestCase{{"without_its_equals"}, "--logfile_path", "--logfile_path="},
        NearestCase{{"other_letter_case"}, "--CFG_PATH=a", "--cfg_path="},
        NearestCase{{"single_dash"}, "-logfile_path=b", "--logfile_path="},
        NearestCase{{"googletest_letter_left_out"}, "--gtest_filer=x", "--gtest_filter="},
        NearestCase{{"googletest_dash_for_underscore"}, "--gtest-filter=*256", "--gtest_filter="},
        NearestCase{{"googletest_option_without_a_value"}, "--gtest_shufle", "--gtest_shuffle"},
        NearestCase{{"googletest_option_without_its_prefix"}, "--output=xml", "--gtest_output="},
        NearestCase{{"help"}, "--hlep", "--help"}, NearestCase{{"a_path"}, "/dir", std::nullopt},
        NearestCase{{"a_pattern"}, "*256", std::nullopt},
        NearestCase{{"a_short_word"}, "-h", std::nullopt},
        NearestCase{{"a_long_word"}, "--" + std::string(100, 'l') + "ogfile_path", std::nullopt}),
    CaseName());

}  // namespace
