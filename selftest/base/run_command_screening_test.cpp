// RunCommand's screening of a program's output for failure keywords, and
// what the run log holds afterwards.
#include <string>

#include "run_command_fixture.h"

namespace {

// One row for a script whose output must be refused. The script's text goes into the expected
// announcement as well, so a change to it changes both sides of the log comparison.
struct KeywordCase : NamedCase {
  std::string script;
  std::string keyword;  // the keyword the failure must name
  std::string logged;   // the output lines the log must hold
  std::string shown;    // the offending line as the failure shows it
};

// The failure's fixed first part. ShownLine follows it directly, or, for a line split between the
// streams, a sentence naming the two streams comes in between.
std::string KeywordMessage(const std::string &keyword) {
  return "Failed\nPlain text translation: found failure case '" + keyword +
         "' in '/bin/sh' output.";
}

std::string ShownLine(const std::string &shown) { return "\nThe line: " + shown; }

class KeywordScreeningTest : public RunCommandTest,
                             public testing::WithParamInterface<KeywordCase> {};

// A keyword failure ends the logged output at the offending line: the log must equal announcement
// plus c.logged exactly, so neither later output nor a result line may follow.
TEST_P(KeywordScreeningTest, FailsNamingTheKeywordAndLogsThroughItsLine) {
  const KeywordCase &c = GetParam();
  // Both start values are ones a completed run would not leave: output_copy would hold the
  // program's output and the time would not be negative. Finding them unchanged shows that a
  // keyword failure returns before either result is handed over.
  std::string output_copy = "untouched";
  double elapsed_seconds = -1.0;

  const Failures failures = RunScript(c.script, &elapsed_seconds, &output_copy);

  EXPECT_TRUE(IsSingleFatalFailure(failures, KeywordMessage(c.keyword) + ShownLine(c.shown)));
  EXPECT_EQ(ScriptAnnouncement(c.script) + c.logged, LoggedSinceOpen());
  EXPECT_EQ("untouched", output_copy);
  EXPECT_EQ(-1.0, elapsed_seconds);
}

const std::string kTenLines =
    "for i in 1 2 3 4 5 6 7 8 9 10; do "
    "if [ $i = 3 ]; then echo \"line $i: Invalid value\"; "
    "else echo \"line $i\"; fi; done";

// Matching ignores letter case and knows no harmless phrases: "0 errors" fails too. Within one
// line the list's order decides, so "fail: error" names "error"; between lines the earlier one
// wins, so "not found" is named before a later "error". The log keeps the raw bytes and adds a
// missing last newline, while the failure shows a carriage return or NUL escaped. The row with a
// NUL gives its length, 10, since a plain literal would end after "ok".
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordScreeningTest,
    testing::Values(
        KeywordCase{
            {"error"}, "echo 'ERROR: timeout'", "error", "ERROR: timeout\n", "ERROR: timeout"},
        KeywordCase{{"warn"}, "echo Warning", "warn", "Warning\n", "Warning"},
        KeywordCase{
            {"fail"}, "echo 'self-test FAILED'", "fail", "self-test FAILED\n", "self-test FAILED"},
        KeywordCase{
            {"unable"}, "echo 'Unable to open'", "unable", "Unable to open\n", "Unable to open"},
        KeywordCase{
            {"invalid"}, "echo 'iNvAlId unit'", "invalid", "iNvAlId unit\n", "iNvAlId unit"},
        KeywordCase{{"no_such"},
                    "echo 'No such file or directory'",
                    "no such",
                    "No such file or directory\n",
                    "No such file or directory"},
        KeywordCase{{"not_found"},
                    "echo 'board NOT FOUND'",
                    "not found",
                    "board NOT FOUND\n",
                    "board NOT FOUND"},
        KeywordCase{{"benign_phrase"}, "echo '0 errors'", "error", "0 errors\n", "0 errors"},
        KeywordCase{{"first_in_list_wins_over_first_in_line"},
                    "echo 'fail: error'",
                    "error",
                    "fail: error\n",
                    "fail: error"},
        KeywordCase{{"earliest_line_wins_over_list_order"},
                    "echo 'not found'; echo 'error'",
                    "not found",
                    "not found\n",
                    "not found"},
        KeywordCase{{"on_standard_error"},
                    "echo ok; echo 'Warning' >&2",
                    "warn",
                    "ok\nWarning\n",
                    "Warning"},
        KeywordCase{{"streams_joined_into_one_line"},
                    "printf 'no'; sleep 0.5; printf ' such\\n' >&2",
                    "no such",
                    "no such\n",
                    "no such"},
        KeywordCase{{"crlf_lines"},
                    "printf 'ok\\r\\nWARN\\r\\nlater\\r\\n'",
                    "warn",
                    "ok\r\nWARN\r\n",
                    "WARN\\r"},
        KeywordCase{{"last_line_without_newline"},
                    "printf 'fine\\nunable'",
                    "unable",
                    "fine\nunable\n",
                    "unable"},
        KeywordCase{{"after_a_nul_byte"},
                    "printf 'ok\\0 error\\n'",
                    "error",
                    std::string("ok\0 error\n", 10),
                    "ok\\x00 error"},
        KeywordCase{{"third_of_ten_lines"},
                    kTenLines,
                    "invalid",
                    "line 1\nline 2\nline 3: Invalid value\n",
                    "line 3: Invalid value"}),
    CaseName());

// One row for a script that must pass, with its output as the log shows it, which differs from the
// printed bytes where the last newline is missing.
struct CleanCase : NamedCase {
  std::string script;
  std::string logged;
};

class CleanOutputTest : public RunCommandTest, public testing::WithParamInterface<CleanCase> {};

TEST_P(CleanOutputTest, PassesAndLogsEveryLineAndTheResult) {
  const CleanCase &c = GetParam();

  EXPECT_EQ(0, RunScript(c.script).size());

  const std::string logged = LoggedSinceOpen();
  const std::string head = ScriptAnnouncement(c.script) + c.logged;
  // This has to be an ASSERT: with a log shorter than head, the substr(head.size()) below would
  // throw instead of giving a readable failure.
  ASSERT_EQ(head, logged.substr(0, head.size()));
  EXPECT_TRUE(IsResultLine(logged.substr(head.size()), "/bin/sh", "finished", 0));
}

// Keywords are looked for within a line, so "not" and "found" on two lines pass. Carriage returns,
// empty lines and bytes after a NUL reach the log as printed; "one\ntwo" gains its last newline
// there. The explicit length 8 keeps "two\n" behind the NUL in the expected string.
INSTANTIATE_TEST_SUITE_P(
    Output, CleanOutputTest,
    testing::Values(
        CleanCase{{"empty"}, "true", ""},
        CleanCase{{"keyword_split_over_two_lines"}, "printf 'not\\nfound\\n'", "not\nfound\n"},
        CleanCase{{"crlf_kept"}, "printf 'one\\r\\ntwo\\r\\n'", "one\r\ntwo\r\n"},
        CleanCase{{"empty_line_in_the_middle"}, "printf 'one\\n\\ntwo\\n'", "one\n\ntwo\n"},
        CleanCase{{"last_line_without_newline"}, "printf 'one\\ntwo'", "one\ntwo\n"},
        CleanCase{{"bytes_after_nul"}, "printf 'one\\0two\\n'", std::string("one\0two\n", 8)}),
    CaseName());

// The copy joins both streams and, unlike the log, gets no newline added: the expected string is
// exactly the four bytes a, NUL, b and c. Its length is given because a literal would otherwise
// stop at the NUL.
TEST_F(RunCommandTest, OutputCopyHoldsEveryByteAndElapsedIsSet) {
  std::string output_copy;
  double elapsed_seconds = -1.0;

  EXPECT_EQ(0, RunScript("printf 'a\\0b'; printf 'c' >&2", &elapsed_seconds, &output_copy).size());

  EXPECT_EQ(std::string("a\0bc", 4), output_copy);
  EXPECT_GE(elapsed_seconds, 0.0);
}

// The keyword stands in the very last line, so a screening that stopped early or lost a block
// would miss it. The line is 50 characters plus a newline, and 60000 of them make 3060000 bytes
// before "last: Warning".
TEST_F(RunCommandTest, OutputLongerThanAScreeningBlockIsScreenedToTheEnd) {
  const std::string line = "a clean line of output, long enough to fill blocks";
  const int count = 60000;  // some 3 MiB
  const std::string script = "i=0; while [ $i -lt " + std::to_string(count) + " ]; do echo '" +
                             line + "'; i=$((i+1)); done; echo 'last: Warning'";

  const Failures failures = RunScript(script);

  EXPECT_TRUE(IsSingleFatalFailure(failures, KeywordMessage("warn") + ShownLine("last: Warning")));
  const std::string expected_tail = line + "\nlast: Warning\n";
  const std::string logged = LoggedSinceOpen();
  // Comparing sizes first shows that no output was lost or doubled: announcement, 60000 times 51
  // bytes, and 14 for the last line. A mismatch prints two numbers rather than megabytes of text.
  EXPECT_EQ(ScriptAnnouncement(script).size() + count * (line.size() + 1) +
                std::string("last: Warning\n").size(),
            logged.size());
  EXPECT_EQ(expected_tail, logged.substr(logged.size() - expected_tail.size()));
}

// One row for a keyword that the joined output hides because the other stream wrote into the
// middle of its line.
struct SplitLineCase : NamedCase {
  std::string script;
  std::string logged;  // the joined lines, which hold no keyword
  std::string stream;  // the stream whose own line holds it, and the other one
  std::string other_stream;
  // The line put together again from the pieces of its own stream. It is expected twice, at the
  // end of the failure and at the end of the log.
  std::string line;
};

class SplitLineScreeningTest : public RunCommandTest,
                               public testing::WithParamInterface<SplitLineCase> {};

// The log keeps the joined lines; the failure names the keyword that one
// stream's own line holds, and the log shows that line whole.
TEST_P(SplitLineScreeningTest, FailsNamingTheKeywordOfTheStreamsOwnLine) {
  const SplitLineCase &c = GetParam();

  const Failures failures = RunScript(c.script);

  EXPECT_TRUE(IsSingleFatalFailure(
      failures, KeywordMessage("warn") + "\nIt is in a line of its " + c.stream + " that its " +
                    c.other_stream + " split in two in the run log." + ShownLine(c.line)));
  // The joined lines stay in the log as they came, and one explanatory line follows them. Without
  // it, a reader searching the log for the keyword would not find it in the program's output.
  EXPECT_EQ(ScriptAnnouncement(c.script) + c.logged +
                "Failure case 'warn' is in this line of the " + c.stream +
                " of '/bin/sh', split above by its " + c.other_stream + ": " + c.line + "\n",
            LoggedSinceOpen());
}

// In the first row standard output writes "so it WA" and later "RNED: ...", with "progress 50%"
// from standard error between them. Neither joined line holds "warn", but standard output's own
// line does. In the second row "w", "a" and "rn" are spread over three joined lines, and the end
// of the output has to complete the line since no newline comes. The pauses fix the order in which
// the pieces arrive; without them the two streams could be joined differently.
INSTANTIATE_TEST_SUITE_P(
    Streams, SplitLineScreeningTest,
    testing::Values(SplitLineCase{{"standard_output_split_by_standard_error"},
                                  "printf 'so it WA'; sleep 0.3; printf 'progress 50%%\\n' >&2; "
                                  "sleep 0.3; printf 'RNED: frame store not configured\\n'",
                                  "so it WAprogress 50%\nRNED: frame store not configured\n",
                                  "standard output",
                                  "standard error",
                                  "so it WARNED: frame store not configured"},
                    SplitLineCase{{"standard_error_split_twice_without_a_last_newline"},
                                  "printf 'w' >&2; sleep 0.3; echo one; sleep 0.3; "
                                  "printf 'a' >&2; sleep 0.3; echo two; sleep 0.3; printf 'rn' >&2",
                                  "wone\natwo\nrn\n",
                                  "standard error",
                                  "standard output",
                                  "warn"}),
    CaseName());

// The counterpart to the split lines: standard output gives the lines "WA" and "RN", standard
// error gives "rn". Pieces may be joined across the other stream's output but not across a
// stream's own newline, or "WA" and "RN" would make a false "WARN".
TEST_F(RunCommandTest, LineSplitOnlyAtItsNewlineIsNoKeyword) {
  EXPECT_EQ(0, RunScript("printf 'WA\\n'; sleep 0.3; echo rn >&2; sleep 0.3; echo RN").size());
}

// An empty list could match nothing and would let any output pass, so it counts as a failure as
// soon as there is a line to screen. The log ends at "one"; the second line is not reached.
TEST_F(RunCommandTest, EmptyKeywordListFailsOnTheFirstLine) {
  fail_cases.clear();

  const Failures failures = RunScript("echo one; echo two");

  EXPECT_TRUE(IsSingleFatalFailure(
      failures, "Value of: fail_cases.empty()\n  Actual: true\nExpected: false"));
  EXPECT_EQ(ScriptAnnouncement("echo one; echo two") + "one\n", LoggedSinceOpen());
}

// The list is checked when a line is screened, so a program that prints nothing passes even with
// an empty list.
TEST_F(RunCommandTest, EmptyKeywordListPassesAnEmptyOutput) {
  fail_cases.clear();

  EXPECT_EQ(0, RunScript("true").size());
}

}  // namespace
