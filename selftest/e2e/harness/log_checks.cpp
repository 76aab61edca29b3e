/*
 * Compares parsed run logs with the texts a passing run should leave and reports differences as
 * googletest expectations. Most checks read the blocks that ParseRunLog made; the exceptions are
 * the set-up notes and the bare current-directory log, which are checked on the raw text. The
 * two-test checks go from the report's verdicts to the logs and then to the players' output, and
 * the stricter one adds the journal. They take the logs in run order, the first test's log at
 * index 0, which is the order RunLogsIn gives.
 */
#include "log_checks.h"

#include <gmock/gmock.h>

#include <regex>

#include "journal_reader.h"

namespace e2e {

namespace {

// The first block whose first word is program, or nullptr. The pointer goes into log.blocks, so it
// holds only while the log lives unchanged.
const LogBlock *BlockOf(const RunLog &log, const std::string &program) {
  for (const LogBlock &block : log.blocks) {
    // An empty announcement gives an empty command, so the size comes before the index.
    if (!block.command.empty() && block.command[0] == program) {
      return &block;
    }
  }
  return nullptr;
}

// A block without a result has no figure to check and is passed over; its summary says "no
// result", which the comparison of summaries can show.
void ExpectMillisecondFigures(const RunLogFile &log) {
  for (const LogBlock &block : log.log.blocks) {
    if (block.result) {
      EXPECT_TRUE(IsMillisecondFigure(block.result->seconds))
          << log.name << ": " << Summary(block) << " took " << block.result->seconds;
    }
  }
}

}  // namespace

void ExpectSetUpLines(const RunLogFile &log, const std::string &run_dir,
                      const std::string &temp_location) {
  // The placeholder stands in for a missing line, so that the failure message says what was
  // absent.
  EXPECT_EQ(run_dir, log.log.current_directory.value_or("(no current-directory line)")) << log.name;
  EXPECT_EQ(temp_location + "/" + log.base_name,
            log.log.temporary_directory.value_or("(no temporary-directory line)"))
      << log.name;
}

std::vector<std::string> TakeSetUpNotes(RunLogFile &log, const std::string &run_dir) {
  const std::string current = "Current Directory: " + run_dir + "\n";
  std::vector<std::string> notes;
  // rfind with position 0 matches at the very start or not at all.
  if (log.text.rfind(current, 0) != 0) {
    ADD_FAILURE() << log.name << " does not begin with " << current << log.text;
    return notes;
  }
  const size_t temporary = log.text.find("Temporary Directory: ");
  // Without a temporary-directory line the set-up stopped early, and all the text after the first
  // line counts as notes.
  const size_t end = temporary == std::string::npos ? log.text.size() : temporary;
  const std::string between = log.text.substr(current.size(), end - current.size());
  // Splits at newlines without an empty last entry: "a\nb\n" has size 4, start goes 0, 2, 4, and
  // the notes are "a" and "b". A last line that lacks its newline is still taken.
  for (size_t start = 0; start < between.size();) {
    const size_t line_end = between.find('\n', start);
    notes.push_back(between.substr(start, line_end - start));
    start = line_end == std::string::npos ? between.size() : line_end + 1;
  }
  // The parser accepts the temporary-directory line only directly after the first line, so the
  // notes must go before the text is parsed again.
  log.text.erase(current.size(), between.size());
  log.log = ParseRunLog(log.text);
  return notes;
}

void ExpectOnlyCurrentDirectory(const RunLogFile &log, const std::string &run_dir) {
  EXPECT_EQ("Current Directory: " + run_dir + "\n", log.text) << log.name;
}

void ExpectPassingLog(const RunLogFile &log, const Capture &capture, const std::string &run_dir,
                      const std::string &temp_location) {
  ExpectSetUpLines(log, run_dir, temp_location);
  EXPECT_THAT(Summaries(log.log), testing::ElementsAreArray(PassingLog(capture))) << log.name;
  EXPECT_EQ("", log.log.unparsed) << log.name;
  ExpectMillisecondFigures(log);
  for (const LogBlock &block : log.log.blocks) {
    if (block.command.size() == 3 && block.command[0] == "./fwinfo") {
      // The output starts after the announcement's newline, so the leading "\n" here asks for the
      // unit line to follow an earlier line.
      EXPECT_THAT(block.output, testing::HasSubstr("\nunit: " + block.command[2] + "\n"))
          << log.name;
    }
  }
  if (const LogBlock *grab = BlockOf(log.log, "./grab")) {
    EXPECT_THAT(grab->output, testing::StartsWith(
                                  "grab: R7 unit " + capture.units.r7 + " captured 201 frames of " +
                                  capture.camera.width + "x" + capture.camera.height + " at " +
                                  capture.camera.depth + " bits into 4 buffers"))
        << log.name;
  }
}

void ExpectPlayerOutput(const RunLogFile &log, const Units &units, bool summary,
                        const std::string &after) {
  const std::string player = "tvgplay: TVG unit " + units.tvg;
  const std::string pattern = player + " plays 10 images at 85 Hz\n" +
                              (summary ? player + " played [0-9]+ frames\n" : "") + "\n";
  const std::string output = PlayerOutput(log);
  // The size comparison must come first: the unsigned difference would wrap for an output shorter
  // than after, and compare would throw.
  const bool ends_after = output.size() >= after.size() &&
                          output.compare(output.size() - after.size(), after.size(), after) == 0;
  // regex_match has to cover the whole text before the ending, so stray output from the player
  // fails here as well.
  EXPECT_TRUE(ends_after &&
              std::regex_match(output.substr(0, output.size() - after.size()), std::regex(pattern)))
      << log.name << ": the player's output in the log is\n"
      << output;
}

void ExpectBothTestsPassed(const GtestReport &report, const std::vector<RunLogFile> &logs,
                           const ScratchRun &scratch, const Units &units) {
  ExpectBothTestsPassedByTheirLogs(report, logs, scratch, units);
  // An ASSERT in the function called above returns from that function alone, so the count is
  // tested again before the logs are indexed.
  if (logs.size() == 2) {
    Capture first(kTvgtest256, Scenario::TempDirOf(logs[0]));
    Capture second(kStdmono14, Scenario::TempDirOf(logs[1]));
    first.units = second.units = units;
    EXPECT_EQ(Concatenated(PassingJournal(first), PassingJournal(second)),
              PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
  }
}

void ExpectBothTestsPassedByTheirLogs(const GtestReport &report,
                                      const std::vector<RunLogFile> &logs,
                                      const ScratchRun &scratch, const Units &units) {
  ASSERT_THAT(report.ran_names(), testing::ElementsAre(kFirstTest, kSecondTest));
  for (const TestVerdict &test : report.tests) {
    EXPECT_TRUE(test.passed()) << test.full_name;
  }
  // Ends the function before a missing log could be indexed below.
  ASSERT_EQ(2u, logs.size());
  Capture first(kTvgtest256, Scenario::TempDirOf(logs[0]));
  Capture second(kStdmono14, Scenario::TempDirOf(logs[1]));
  first.units = second.units = units;
  ExpectPassingLog(logs[0], first, scratch.run_dir(), scratch.temp_location());
  ExpectPassingLog(logs[1], second, scratch.run_dir(), scratch.temp_location());
  ExpectPlayerOutput(logs[0], units);
  ExpectPlayerOutput(logs[1], units);
}

std::string PlayerOutput(const RunLogFile &log) {
  for (const LogBlock &block : log.log.blocks) {
    if (block.background) {
      return block.output;
    }
  }
  return "";
}

}  // namespace e2e
