// Checks of one run log against what the program should have written.
#pragma once

#include <string>
#include <vector>

#include "expected_texts.h"
#include "scenario.h"

namespace e2e {

// The set-up lines: the run directory, then the temporary directory named
// after the log under the temporary-directory location.
void ExpectSetUpLines(const RunLogFile &log, const std::string &run_dir,
                      const std::string &temp_location);

// The lines between the two set-up lines (what the run said of what earlier
// runs left on the pair), taken out of the log, which is read again. A
// failure when the log does not begin with the current-directory line.
std::vector<std::string> TakeSetUpNotes(RunLogFile &log, const std::string &run_dir);

// A log whose set-up ended before the temporary directory was made.
void ExpectOnlyCurrentDirectory(const RunLogFile &log, const std::string &run_dir);

// A complete log of a test that passed: set-up lines, the blocks in order
// with the exact announcements and result lines, the tools' output in it.
void ExpectPassingLog(const RunLogFile &log, const Capture &capture, const std::string &run_dir,
                      const std::string &temp_location);

// The player's standard output as the background block holds it: the
// start-up line, the summary when it ended on its own or on terminate,
// then the newline written after the copy, then exactly `after` (what the
// program adds: the standard-error section, stopped processes, how the
// player ended).
void ExpectPlayerOutput(const RunLogFile &log, const Units &units, bool summary = true,
                        const std::string &after = "");

// A run whose two tests both passed on these units: the report's verdicts,
// both complete logs with the players' output, the journal of both captures.
void ExpectBothTestsPassed(const GtestReport &report, const std::vector<RunLogFile> &logs,
                           const ScratchRun &scratch, const Units &units = {});

// The same but for the journal, where tools that others ran on the host
// show too.
void ExpectBothTestsPassedByTheirLogs(const GtestReport &report,
                                      const std::vector<RunLogFile> &logs,
                                      const ScratchRun &scratch, const Units &units = {});

// The output of the log's background block; "" when there is none.
std::string PlayerOutput(const RunLogFile &log);

}  // namespace e2e
