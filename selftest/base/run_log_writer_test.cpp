// The exact forms of the command runner's run-log entries, written to memory.
#include "evidence/run_log_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base_test_support.h"
#include "evidence/elapsed_seconds.h"

namespace {

// Lets a writer that expects a stdio stream fill a string, so that its exact bytes can be compared
// without a file.
std::string Written(const std::function<void(std::FILE *)> &write) {
  char *text = nullptr;
  size_t size = 0;
  std::FILE *memory = open_memstream(&text, &size);
  write(memory);
  // The buffer and its size are valid only after a flush or close, so the string must be built
  // after this call. Closing leaves the buffer to the caller, hence the free below.
  std::fclose(memory);
  // Built from pointer and length, not from the pointer alone, so that NUL bytes in the entry
  // survive.
  std::string written(text, size);
  std::free(text);
  return written;
}

TEST(RunLogWriterTest, AnnouncementFollowsEachArgumentWithASpace) {
  const char *const cmd[] = {"./fwinfo", "-u", "0", nullptr};

  EXPECT_EQ("\nRunning: ./fwinfo -u 0 \n",
            Written([&](std::FILE *log) { WriteAnnouncement(log, cmd); }));
}

struct ResultCase : NamedCase {
  int retval;
  double seconds;
  const char *line;
};

class ResultLineTest : public testing::TestWithParam<ResultCase> {};

TEST_P(ResultLineTest, NamesTheOutcomeTimeAndStatus) {
  const ResultCase &c = GetParam();

  EXPECT_EQ(c.line,
            Written([&](std::FILE *log) { WriteResultLine(log, "./grab", c.retval, c.seconds); }));
}

// Zero alone gives "finished"; a positive exit status and a negative library error both give
// "FAILED" and are printed with their sign. The time has three decimals even when it is zero.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ResultLineTest,
    testing::Values(
        ResultCase{
            {"finished"}, 0, 1.234, "\nCommand './grab' finished after 1.234 seconds, exit 0.\n"},
        ResultCase{
            {"exit_status"}, 2, 0.0, "\nCommand './grab' FAILED after 0.000 seconds, exit 2.\n"},
        ResultCase{{"library_error"},
                   -110,
                   180.0,
                   "\nCommand './grab' FAILED after 180.000 seconds, exit "
                   "-110.\n"}),
    CaseName());

// Five bytes go in and six come out: the unfinished last line "c" gets a newline, and the NUL does
// not end the text. Empty text has no line to finish, so it writes nothing rather than a lone
// newline.
TEST(RunLogWriterTest, LinesGetTheirNewlineAndKeepEveryByte) {
  EXPECT_EQ(std::string("a\0b\nc\n", 6),
            Written([](std::FILE *log) { WriteOutputLines(log, std::string_view("a\0b\nc", 5)); }));
  EXPECT_EQ("", Written([](std::FILE *log) { WriteOutputLines(log, ""); }));
}

struct TruncationCase : NamedCase {
  std::chrono::nanoseconds elapsed;
  const char *shown;
};

class ElapsedSecondsTest : public testing::TestWithParam<TruncationCase> {};

TEST_P(ElapsedSecondsTest, TruncatesToWholeMilliseconds) {
  char shown[32];
  // "%.3f" rounds, so the digits come out truncated only if ElapsedSeconds has already dropped
  // everything below a millisecond.
  std::snprintf(shown, sizeof shown, "%.3f", ElapsedSeconds(GetParam().elapsed));

  EXPECT_STREQ(GetParam().shown, shown);
}

// Rounding would give other results: 1234900000 ns is 1.2349 s and would show as 1.235, and 999999
// ns would show as 0.001 instead of 0.000.
INSTANTIATE_TEST_SUITE_P(
    Durations, ElapsedSecondsTest,
    testing::Values(
        TruncationCase{
            {"fraction_of_a_millisecond_dropped"}, std::chrono::nanoseconds(1234900000), "1.234"},
        TruncationCase{{"under_one_millisecond"}, std::chrono::nanoseconds(999999), "0.000"},
        TruncationCase{{"one_millisecond"}, std::chrono::nanoseconds(1000000), "0.001"},
        TruncationCase{{"seconds_and_more"}, std::chrono::nanoseconds(12345678901), "12.345"}),
    CaseName());

}  // namespace
