// Fixture base of the board tests: the per-test run log, the failure
// keywords, and the runner that runs a program to completion and fails the
// test on any sign of trouble.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process/foreground_run.h"

class IntegrationTestsBase : public testing::Test {
 protected:
  explicit IntegrationTestsBase(std::vector<std::string> keywords);

  // Opens directory/<name_prefix>-output-YYYYMMDD-NNNNNN.log for appending
  // and writes the current directory into it; name_out receives the base
  // name without directory and ".log".
  void OpenLogFile(const std::string &name_prefix, const std::string &directory,
                   std::string *name_out = nullptr);

  // Closes the run log when it is open. A derived TearDown calls it last.
  void TearDown() override;

  // Runs cmd (null-terminated, cmd[0] the program, no shell), logs it and
  // screens its output. Fatal failure when it cannot start, prints a failure
  // keyword, or ends with a status other than 0. The optional outputs are
  // filled only when the output passed the screening.
  void RunCommand(const char *const cmd[], double *elapsed_seconds = nullptr,
                  std::string *output_copy = nullptr);

  // Records a board's identity in the run log: runs ./fwinfo for the unit.
  // By value: the callers pass a copy of the fixture's unit text.
  void DocumentDevices(std::string unit);

  // A program running in the background meanwhile (the image stream), or
  // null: RunCommand keeps reading its output and spares it when it stops
  // what a tool left behind. A fixture that starts one hands it over here.
  virtual BesideTheTool *OutputToKeepReading() { return nullptr; }

  std::FILE *logfile = nullptr;
  std::vector<std::string> fail_cases;

  // How long RunCommand lets a program run before stopping it; a self-test
  // may shorten it, the board tests keep three minutes.
  int command_deadline_ms = 180000;

  // The interruption of the run has been reported for this test.
  bool interruption_reported = false;
};
