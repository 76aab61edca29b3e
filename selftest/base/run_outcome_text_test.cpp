// The sentence after "Error running ... (errno code: N).": which of the
// ways a tool can end it names, and which wins when several apply; and the
// offending line as a keyword failure shows it.
#include "evidence/run_outcome_text.h"

#include <gtest/gtest.h>
#include <reproc/reproc.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"

namespace {

// One row describing a finished run. The last three members have defaults, so rows about plain
// endings leave them out.
struct EndCase : NamedCase {
  bool stopped_at_deadline;
  // How the process itself ended. In the rows for signals the second value is true and the third
  // is the signal's number; otherwise the third is the exit status.
  ChildEnd end;
  // The run's overall result, which can differ from the process's own end: a tool that exited with
  // 0 still has REPROC_ETIMEDOUT here if its output was held until the deadline.
  int retval;
  int deadline_ms;
  const char *text;
  // When the tool ended by itself, and what was seen at the deadline.
  std::optional<std::chrono::microseconds> own_end_after = {};
  // Processes that kept the output open after the tool had ended. The sentence lists them in this
  // order, joined by ", and by".
  std::vector<StoppedProcess> output_holders = {};
  std::optional<StoppedProcess> input_reader = {};
};

// Copies a row into the structure that HowItEnded takes. started is set for all rows, since a
// program that could not be started is reported elsewhere, without this sentence.
ForegroundRun RunThatEnded(const EndCase &row) {
  ForegroundRun run;
  run.started = true;
  run.stopped_at_deadline = row.stopped_at_deadline;
  run.end = row.end;
  run.retval = row.retval;
  run.own_end_after = row.own_end_after;
  run.output_holders = row.output_holders;
  run.input_reader = row.input_reader;
  return run;
}

class HowItEndedTest : public testing::TestWithParam<EndCase> {};

TEST_P(HowItEndedTest, SaysWhatTheCodeMeans) {
  const EndCase &row = GetParam();
  EXPECT_EQ(row.text, HowItEnded("./grab", RunThatEnded(row), row.retval, row.deadline_ms));
}

// Where several causes apply, the deadline comes before the signal: 143 is 128 + 15, yet the text
// names the deadline and not SIGTERM. If own_end_after is set, the tool's own end is told first
// and the deadline is tied to the processes that held its output. Its time is truncated, so 12999
// microseconds read 0.012 s. A negative result outside the deadline wins over the process's end,
// as with REPROC_ENOMEM beside exit status 0. The deadline is printed in seconds, with decimals
// where needed: 180000 ms is "180 s", 1500 ms is "1.5 s".
INSTANTIATE_TEST_SUITE_P(
    Ends, HowItEndedTest,
    testing::Values(EndCase{{"exit_status"},
                            false,
                            {true, false, 3},
                            3,
                            180000,
                            "\n./grab ended with exit status 3."},
                    EndCase{{"signal"},
                            false,
                            {true, true, 9},
                            137,
                            180000,
                            "\n./grab was killed by signal 9 (SIGKILL)."},
                    EndCase{{"signal_with_a_core"},
                            false,
                            {true, true, 11},
                            139,
                            180000,
                            "\n./grab was killed by signal 11 (SIGSEGV)."},
                    EndCase{{"deadline"},
                            true,
                            {true, true, 15},
                            143,
                            180000,
                            "\n./grab was stopped at its 180 s deadline."},
                    EndCase{{"deadline_not_whole_seconds"},
                            true,
                            {true, true, 15},
                            143,
                            1500,
                            "\n./grab was stopped at its 1.5 s deadline."},
                    EndCase{{"deadline_with_the_output_held"},
                            true,
                            {true, true, 9},
                            REPROC_ETIMEDOUT,
                            180000,
                            "\n./grab was stopped at its 180 s deadline."},
                    EndCase{
                        {"deadline_waiting_for_input"},
                        true,
                        {true, true, 15},
                        REPROC_ETIMEDOUT,
                        180000,
                        "\n./grab was stopped at its 180 s deadline. It was blocked reading its "
                        "standard input (process 41: cat), to which the program writes "
                        "nothing.",
                        {},
                        {},
                        StoppedProcess{41, "cat"}},
                    EndCase{{"ended_by_itself_its_output_held"},
                            true,
                            {true, false, 0},
                            REPROC_ETIMEDOUT,
                            180000,
                            "\n./grab ended with status 0 after 0.012 s; its output was held open "
                            "until the 180 s deadline by process 42: sleep 600.",
                            std::chrono::microseconds(12999),
                            {{42, "sleep 600"}}},
                    EndCase{{"killed_by_itself_its_output_held_by_two"},
                            true,
                            {true, true, 11},
                            REPROC_ETIMEDOUT,
                            1500,
                            "\n./grab was killed by signal 11 (SIGSEGV) after 1.000 s; its output "
                            "was held open until the 1.5 s deadline by process 42: sleep 600, and "
                            "by process 43: cat.",
                            std::chrono::seconds(1),
                            {{42, "sleep 600"}, {43, "cat"}}},
                    EndCase{{"out_of_memory"},
                            false,
                            {true, false, 0},
                            REPROC_ENOMEM,
                            180000,
                            "\n./grab printed more than the memory could hold."},
                    EndCase{{"library_error"},
                            false,
                            {},
                            REPROC_EINVAL,
                            180000,
                            "\n./grab could not be run to its end: Invalid argument."}),
    CaseName());

// One row: a raw line of output, and the form in which a keyword failure may print it.
struct LineCase : NamedCase {
  std::string line;
  std::string shown;
};

class OffendingLineTextTest : public testing::TestWithParam<LineCase> {};

TEST_P(OffendingLineTextTest, ShowsTheLineAsTheConsoleCan) {
  EXPECT_EQ("\nThe line: " + GetParam().shown, OffendingLineText(GetParam().line));
}

// times counts pieces, not bytes: a two-byte character repeated 201 times makes 402 bytes. Zero
// gives an empty string.
std::string Repeated(const std::string &piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// Control bytes are written as upper-case hexadecimal escapes, except that a carriage return
// becomes \r and a tab stays as it is. That row gives its length, 25, because a NUL stands before
// the last two bytes. The limit is 200 characters: exactly 200 stay whole, while 199 and "rror"
// make 203 and keep just the first "r". Characters are counted, not bytes, so 201 two-byte letters
// are cut to 200 letters, which are 400 bytes, and none is split in the middle.
INSTANTIATE_TEST_SUITE_P(
    Lines, OffendingLineTextTest,
    testing::Values(
        LineCase{{"plain"}, "error: timeout waiting for frame", "error: timeout waiting for frame"},
        LineCase{{"control_bytes_escaped_tab_kept"},
                 std::string("WARN\tlamp \x1b[31mhot\x1b[0m\0\x7f\r", 25),
                 "WARN\tlamp \\x1B[31mhot\\x1B[0m\\x00\\x7F\\r"},
        LineCase{{"two_hundred_characters_whole"}, Repeated("e", 200), Repeated("e", 200)},
        LineCase{{"longer_cut_and_marked"},
                 Repeated("e", 199) + "rror",
                 Repeated("e", 199) + "r [cut at 200 of 203 characters]"},
        LineCase{{"characters_not_bytes"},
                 Repeated("\xc3\xa9", 201),
                 Repeated("\xc3\xa9", 200) + " [cut at 200 of 201 characters]"}),
    CaseName());

}  // namespace
