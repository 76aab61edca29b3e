// The command runner's screening against the reference model, on randomized
// hostile output replayed by a child program chunk by chunk. Every failure
// names the seed and the case; HOSTILE_OUTPUT_SEED (and HOSTILE_OUTPUT_CASE
// for a single case) replay it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "evidence/run_outcome_text.h"
#include "hostile_case.h"
#include "run_command_fixture.h"
#include "screening_model.h"
#include "soak_fixture.h"

namespace {

constexpr int kCases = 150;
const char kReplayer[] = CHUNK_REPLAYER_PATH;

// Unset and empty both mean no value. Base 0 also accepts hexadecimal and octal, so "0x10" is 16
// and "010" is 8; text that does not start with a number makes stoull throw.
std::optional<std::uint64_t> NumberFromEnvironment(const char *name) {
  const char *text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return std::nullopt;
  }
  return std::stoull(text, nullptr, 0);
}

std::uint64_t FreshSeed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) | device();
}

// Each case draws from its own generator, so one case replays alone.
std::mt19937_64 CaseRandom(std::uint64_t seed, std::uint64_t index) {
  // seed_seq works on 32-bit values, so the seed goes in as its low and high halves; passing it
  // whole would drop the upper half.
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         static_cast<std::uint32_t>(index)};
  return std::mt19937_64(sequence);
}

std::string ReplayHint(std::uint64_t seed, std::uint64_t index) {
  return "replay: HOSTILE_OUTPUT_SEED=" + std::to_string(seed) +
         " HOSTILE_OUTPUT_CASE=" + std::to_string(index);
}

// Logs can be megabytes: show only where the texts part.
testing::AssertionResult SameText(const std::string &expected, const std::string &actual) {
  if (expected == actual) {
    return testing::AssertionSuccess();
  }
  const std::size_t common = std::min(expected.size(), actual.size());
  // This form of mismatch does not check the end of the second range, hence the limit to the
  // common length. If one text is a prefix of the other, at is that length and the shorter side
  // prints as empty: "abc" against "abcd" parts at byte 3, showing "" and "d".
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(expected.begin(), expected.begin() + common, actual.begin()).first -
      expected.begin());
  return testing::AssertionFailure()
         << "the log parts from the model at byte " << at << " (model " << expected.size()
         << " bytes, log " << actual.size() << "): model "
         << testing::PrintToString(expected.substr(at, 48)) << ", log "
         << testing::PrintToString(actual.substr(at, 48));
}

class HostileOutputTest : public SoakFixture {
 protected:
  // Replays c through RunCommand; false once a check failed.
  bool ReplayMatchesModel(const HostileCase &c, const std::string &replay);

  // Every case rewrites this one file, so it holds the script of the latest case.
  std::string script_path = scratch.path() + "/chunks";
  std::size_t log_offset = 0;
};

// cmd must end with a null pointer. Each argument is followed by a space, the last one too: {"a",
// "b", nullptr} gives "\nRunning: a b \n".
std::string Announcement(const char *const cmd[]) {
  std::string text = "\nRunning: ";
  for (const char *const *argument = cmd; *argument != nullptr; ++argument) {
    text += std::string(*argument) + " ";
  }
  return text + "\n";
}

std::string LoggedLines(const ScreeningVerdict &verdict) {
  std::string text;
  for (const std::string &line : verdict.logged_lines) {
    text += line + "\n";
  }
  return text;
}

// Only the beginning of the expected message; the caller appends the text for the offending line.
std::string KeywordFailure(const std::string &keyword) {
  return "Failed\nPlain text translation: found failure case '" + keyword + "' in '" + kReplayer +
         "' output.";
}

// The first lines repeat GoogleTest's wording for a failed comparison of 0 with retval, so a
// change of wording there or in the runner has to be followed here.
std::string StatusFailure(int status) {
  return "Expected equality of these values:\n  0\n  retval\n    Which is: " +
         std::to_string(status) + "\nError running " + kReplayer +
         " (errno code: " + std::to_string(status) + ").\n" + kReplayer +
         " ended with exit status " + std::to_string(status) + ".";
}

bool HostileOutputTest::ReplayMatchesModel(const HostileCase &c, const std::string &replay) {
  WriteReplayScript(script_path, c);
  const std::string status = std::to_string(c.exit_status);
  // The array only points into script_path and status, so status is a named string that lives
  // until RunCommand has returned.
  const char *const cmd[] = {kReplayer, script_path.c_str(), status.c_str(), nullptr};
  LogFrom(log_offset);  // skip what earlier cases logged
  const Failures failures = RecordFailures([&] { RunCommand(cmd); });
  const std::string logged = LogFrom(log_offset);

  // The model sees both streams joined in write order. That is comparable because the replayer
  // lets each chunk be read before it writes the next.
  const ScreeningVerdict verdict = ScreenOutput(c.Output(), fail_cases);
  const std::string head = Announcement(cmd) + LoggedLines(verdict);
  // A keyword outranks the exit status: a case with a keyword and status 3 must report the keyword
  // alone. Its log must also equal head exactly, while the other branch expects a result line
  // after it.
  if (verdict.keyword) {
    // How the line is shown is OffendingLineText's own test; here it is
    // the model's offending line.
    EXPECT_TRUE(IsSingleFatalFailure(failures, KeywordFailure(fail_cases[*verdict.keyword]) +
                                                   OffendingLineText(verdict.logged_lines.back())))
        << replay;
    EXPECT_TRUE(SameText(head, logged)) << replay;
  } else {
    if (c.exit_status == 0) {
      // The streamed text is evaluated only when the check fails, and then failures has a first
      // element.
      EXPECT_TRUE(failures.empty()) << failures.front().message() << "\n" << replay;
    } else {
      EXPECT_TRUE(IsSingleFatalFailure(failures, StatusFailure(c.exit_status))) << replay;
    }
    // substr shortens this when the log is shorter than head. The result line is then cut off at
    // logged_head.size(), since starting at head.size() could lie past the end and throw.
    const std::string logged_head = logged.substr(0, head.size());
    EXPECT_TRUE(SameText(head, logged_head)) << replay;
    EXPECT_TRUE(IsResultLine(logged.substr(logged_head.size()), kReplayer,
                             c.exit_status == 0 ? "finished" : "FAILED", c.exit_status))
        << replay;
  }
  return !HasFailure();
}

TEST_F(HostileOutputTest, VerdictKeywordAndLogFollowTheReferenceModel) {
  const std::uint64_t seed = NumberFromEnvironment("HOSTILE_OUTPUT_SEED").value_or(FreshSeed());
  // A case number reproduces an earlier case only together with its seed; alone it is drawn from a
  // fresh one.
  const std::optional<std::uint64_t> only = NumberFromEnvironment("HOSTILE_OUTPUT_CASE");
  // Puts the seed into the test report, so a passing run can be repeated as well.
  RecordProperty("seed", std::to_string(seed));
  // With HOSTILE_OUTPUT_CASE=7 only index 7 runs, and a number beyond 149 works too; otherwise the
  // loop covers 0 to 149.
  for (std::uint64_t index = only.value_or(0); index < (only ? *only + 1 : kCases); ++index) {
    std::mt19937_64 random = CaseRandom(seed, index);
    // Stops at the first mismatch: HasFailure stays true for the rest of the test, so later cases
    // would count as failed too.
    if (!ReplayMatchesModel(DrawHostileCase(random, fail_cases), ReplayHint(seed, index))) {
      break;
    }
  }
}

}  // namespace
