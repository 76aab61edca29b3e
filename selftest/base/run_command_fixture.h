// A fixture on the base as the board tests use it: the seven failure
// keywords and a private run log per test, read back after each command.
#pragma once

#include <string>

#include "base_test_support.h"
#include "integration_test_base.h"

class RunCommandTest : public IntegrationTestsBase {
 protected:
  RunCommandTest();

  void SetUp() override;

  // Runs "/bin/sh -c script" through RunCommand and hands back the failures
  // it raised instead of failing this test.
  Failures RunScript(const std::string &script, double *elapsed_seconds = nullptr,
                     std::string *output_copy = nullptr);
  Failures Run(const char *const cmd[], double *elapsed_seconds = nullptr,
               std::string *output_copy = nullptr);

  // Everything written to the run log after its current-directory line.
  std::string LoggedSinceOpen();

  ScratchDirectory log_directory;
  std::string log_name;
};

// The log's announcement of "/bin/sh -c script".
std::string ScriptAnnouncement(const std::string &script);

// Whether text is a result line of RunCommand for program with this word and
// exit status; the time is checked only for its form.
testing::AssertionResult IsResultLine(const std::string &text, const std::string &program,
                                      const std::string &word, int status);
