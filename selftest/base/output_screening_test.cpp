// FindOffendingLine on outputs that cross the blocks it searches in: the
// earliest offending line must win wherever the block edges fall.
#include "evidence/output_screening.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base_test_support.h"
#include "failure_keywords.h"

namespace {

// Screens whole outputs, some of several MiB, and checks which line is reported and for which
// keyword. A result holds offsets into the output and an index into this list, so the order of the
// keywords is part of what is tested. The large cases pad with clean lines to push the hit far
// into the text.
const std::vector<std::string> kKeywords = FailureKeywords();

// The program's list, fixed: these seven, in this order.
TEST(FailureKeywordsTest, AreTheSevenInTheirReportingOrder) {
  EXPECT_EQ((std::vector<std::string>{"error", "warn", "fail", "unable", "invalid", "no such",
                                      "not found"}),
            FailureKeywords());
}

// Clean 80-byte lines totalling at least size bytes.
std::string CleanLines(size_t size) {
  const std::string line = std::string(79, 'x') + "\n";
  std::string lines;
  // Whole lines only, so the result may run over: one MiB takes 13108 lines, which is 1048640
  // bytes, 64 more than asked.
  while (lines.size() < size) {
    lines += line;
  }
  return lines;
}

struct ScreeningCase : NamedCase {
  std::string output;
  std::string line;  // the offending line, empty when none
  // Index into kKeywords, not looked at when line is empty.
  size_t keyword;
};

class FindOffendingLineTest : public testing::TestWithParam<ScreeningCase> {};

TEST_P(FindOffendingLineTest, FindsTheEarliestLineAndItsFirstKeyword) {
  const ScreeningCase &c = GetParam();

  const std::optional<OffendingLine> found = FindOffendingLine(c.output, kKeywords);

  if (c.line.empty()) {
    EXPECT_FALSE(found.has_value());
    return;
  }
  ASSERT_TRUE(found.has_value());
  // The range is half open and leaves out the newline.
  EXPECT_EQ(c.line, c.output.substr(found->begin, found->end - found->begin));
  EXPECT_EQ(c.keyword, found->keyword);
}

const size_t kMiB = 1024 * 1024;

// Two rules meet here. The earlier line wins whatever its keyword: "no such unit", index 5, comes
// before "an error", index 0. Within one line the list order wins: "not found: error" gives 0,
// though "not found" stands first. Capitals match too, as in Warn and FAIL.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FindOffendingLineTest,
    testing::Values(
        ScreeningCase{{"empty"}, "", "", 0}, ScreeningCase{{"only_newlines"}, "\n\n\n", "", 0},
        ScreeningCase{{"clean_over_many_blocks"}, CleanLines(3 * kMiB), "", 0},
        ScreeningCase{{"hit_after_many_blocks"},
                      CleanLines(3 * kMiB) + "Unable to map\n" + "error\n",
                      "Unable to map",
                      3},
        ScreeningCase{{"hit_at_first_byte"}, "Warn\n" + CleanLines(kMiB), "Warn", 1},
        ScreeningCase{{"line_longer_than_a_block"},
                      std::string(kMiB, 'y') + " not found " + std::string(kMiB, 'z') + "\nerror\n",
                      std::string(kMiB, 'y') + " not found " + std::string(kMiB, 'z'),
                      6},
        ScreeningCase{{"clean_line_longer_than_a_block"}, std::string(2 * kMiB, 'q'), "", 0},
        ScreeningCase{{"later_keyword_earlier_in_output"},
                      CleanLines(kMiB) + "no such unit\n" + "an error\n",
                      "no such unit",
                      5},
        ScreeningCase{{"line_holding_two_keywords"},
                      CleanLines(kMiB) + "not found: error\n",
                      "not found: error",
                      0},
        ScreeningCase{{"last_line_without_newline"}, CleanLines(kMiB) + "FAIL", "FAIL", 2}),
    CaseName());

TEST(FindOffendingLineKeywordTest, KeywordWithNewlineNeverMatchesAcrossLines) {
  // The text does contain the keyword, but a line ends at its newline, so no single line can hold
  // it.
  EXPECT_FALSE(FindOffendingLine("not\nfound\n", {"not\nfound"}).has_value());
}

}  // namespace
