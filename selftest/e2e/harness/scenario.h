// The fixture of every end-to-end scenario: a scratch run directory, one run
// of the program in it (to its end, or started and acted on while it runs),
// the run logs it left, and, at the end, the check that the run left no
// temporary directory and no process behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest_report.h"
#include "orphan_watch.h"
#include "program_child.h"
#include "run_log_parser.h"
#include "scratch_run.h"
#include "started_program.h"

namespace e2e {

struct RunSettings {
  std::vector<std::string> arguments;    // after --gtest_output=
  std::string fault;                     // SIMBOARD_FAULT
  std::string temp_location;             // TEST_TMPDIR; empty: the scratch one
  std::vector<std::string> environment;  // further NAME=VALUE entries
  std::vector<std::string> run_lock;     // none, SharedRunLock(dir) or HiddenRunLock()
  std::vector<std::string> wrapper;      // as ChildRequest::wrapper
  std::vector<std::string> inside;       // as ChildRequest::inside
};

RunSettings WithArguments(std::vector<std::string> arguments);
RunSettings WithFault(std::string fault);

struct Outcome {
  ChildRun child;
  GtestReport report;
};

struct RunLogFile {
  std::string name;       // file name
  std::string base_name;  // without ".log"
  std::string text;
  RunLog log;
};

class Scenario : public testing::Test {
 public:
  // The temporary directory a log names, or "" when it names none.
  static std::string TempDirOf(const RunLogFile &log);

 protected:
  void TearDown() override;

  Outcome RunProgram(const RunSettings &settings = {});

  // The same in another scratch directory, for a run beside the one in
  // `scratch`; the test checks its temporary-directory location.
  Outcome RunProgramIn(const ScratchRun &run, const RunSettings &settings);

  // Starts the program as RunProgram runs it, without waiting for its end.
  std::unique_ptr<StartedProgram> StartProgram(const RunSettings &settings = {},
                                               StandardOutput output = StandardOutput::kFile);
  ProgramEnd Finish(StartedProgram &program);
  // The report of the run in `scratch`; a failure when there is none.
  GtestReport Report(const ProgramEnd &end) const;
  std::string ReportPath() const { return ReportPathOf(scratch); }

  // The run may remove this directory of the temporary-directory location
  // (one an earlier run left): the check at the end leaves it out.
  void AllowRemovalOf(const std::string &dir);

  // Waits until a run log in the run directory holds text.
  bool RunLogShows(const std::string &text) const;
  // Waits until a process runs the run directory's tool (a log's "Running:"
  // line comes just before the start), ignoring the signal when one is given.
  bool ToolRuns(const std::string &tool, int ignored_signal = 0) const;

  // The run logs in dir, oldest first (the order the tests ran in); each
  // name is checked against the run log's pattern and the run's date.
  std::vector<RunLogFile> RunLogsIn(const std::string &dir) const;
  std::vector<RunLogFile> RunLogs() const { return RunLogsIn(scratch.run_dir()); }

  OrphanWatch orphans;  // declared first: it reaps what the scratch run's end kills
  ScratchRun scratch;

 private:
  static std::string ReportPathOf(const ScratchRun &run) { return run.root() + "/report.json"; }
  ChildRequest RequestIn(const ScratchRun &run, const RunSettings &settings,
                         const std::string &temp_location) const;
  // Remembers the temporary-directory location and the date at the start.
  std::string BeginRun(const RunSettings &settings);

  std::string temp_location_;
  std::vector<std::string> temp_entries_before_;
  std::vector<std::string> removable_;  // relative to temp_location_
  std::vector<std::string> run_dates_;  // local dates at the run's start and end
};

}  // namespace e2e
