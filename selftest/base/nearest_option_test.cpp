// The option a mistyped argument is taken for: the nearest of the program's
// and googletest's, or none.
#include "nearest_option.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_name.h"

namespace {

// Feeds one argument at a time to NearestOption and compares the optional it returns with the
// row's. A row without a suggestion holds nullopt, which equals only another empty optional, so a
// far-fetched suggestion fails the test as surely as a missing one.
struct NearestCase : NamedCase {
  std::string argument;
  std::optional<std::string> nearest;
};

class NearestOptionTest : public testing::TestWithParam<NearestCase> {};

TEST_P(NearestOptionTest, IsTheClosestOrNone) {
  EXPECT_EQ(GetParam().nearest, NearestOption(GetParam().argument));
}

// --log_path is four letters short of --logfile_path and still finds it, whereas -h gets no
// suggestion although --help exists. Suggestions for options with a value end in an equals sign,
// even when the argument had none; --gtest_shuffle is suggested without one.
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
