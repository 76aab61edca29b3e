// The fixture of every end-to-end scenario: a scratch run directory, one run
// of the program in it, the run logs it left, and, at the end, the check
// that the run left no temporary directory and no running program behind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtest_report.h"
#include "program_child.h"
#include "run_log_parser.h"
#include "scratch_run.h"

namespace e2e {

struct RunSettings {
  std::vector<std::string> arguments;    // after --gtest_output=
  std::string fault;                     // SIMBOARD_FAULT
  std::string temp_location;             // TEST_TMPDIR; empty: the scratch one
  std::vector<std::string> environment;  // further NAME=VALUE entries
  std::vector<std::string> run_lock;     // none, SharedRunLock(dir) or HiddenRunLock()
};

RunSettings WithArguments(std::vector<std::string> arguments);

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
 protected:
  void TearDown() override;

  Outcome RunProgram(const RunSettings &settings = {});

  // The run logs in dir, oldest first (the order the tests ran in); each
  // name is checked against the run log's pattern and the run's date.
  std::vector<RunLogFile> RunLogsIn(const std::string &dir) const;
  std::vector<RunLogFile> RunLogs() const { return RunLogsIn(scratch.run_dir()); }

  // The temporary directory a log names, or "" when it names none.
  static std::string TempDirOf(const RunLogFile &log);

  ScratchRun scratch;

 private:
  std::string temp_location_;
  std::vector<std::string> temp_entries_before_;
  std::vector<std::string> run_dates_;  // local dates at the run's start and end
};

}  // namespace e2e
