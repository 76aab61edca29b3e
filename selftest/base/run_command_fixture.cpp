/*
 * Runs a command while collecting the failures it raises, then reads back from disk what the run
 * wrote to its log. RunScript turns a script into a shell command line and hands it to Run;
 * LoggedSinceOpen depends on SetUp having filled log_name. The two free functions supply the
 * expected text on either side of a program's output.
 */
#include "run_command_fixture.h"

#include <regex>

#include "failure_keywords.h"

RunCommandTest::RunCommandTest() : IntegrationTestsBase(FailureKeywords()) {}

void RunCommandTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(OpenLogFile("base_selftest", log_directory.path(), &log_name));
}

Failures RunCommandTest::RunScript(const std::string &script, double *elapsed_seconds,
                                   std::string *output_copy) {
  const char *const cmd[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  return Run(cmd, elapsed_seconds, output_copy);
}

Failures RunCommandTest::Run(const char *const cmd[], double *elapsed_seconds,
                             std::string *output_copy) {
  return RecordFailures([&] { RunCommand(cmd, elapsed_seconds, output_copy); });
}

std::string RunCommandTest::LoggedSinceOpen() {
  // ReadFile opens the log by its path, so text still in the stdio buffer would be missing without
  // this flush.
  std::fflush(logfile);
  const std::string log = ReadFile(log_directory.path() + "/" + log_name + ".log");
  return log.substr(log.find('\n') + 1);
}

std::string ScriptAnnouncement(const std::string &script) {
  return "\nRunning: /bin/sh -c " + script + " \n";
}

testing::AssertionResult IsResultLine(const std::string &text, const std::string &program,
                                      const std::string &word, int status) {
  const std::string head = "\nCommand '" + program + "' " + word + " after ";
  const std::string tail = " seconds, exit " + std::to_string(status) + ".\n";
  // The strict size test keeps head and tail from overlapping and leaves at least one character
  // for the time, as "0.012" between "after " and " seconds".
  const bool framed = text.size() > head.size() + tail.size() &&
                      text.compare(0, head.size(), head) == 0 &&
                      text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  if (framed && std::regex_match(text.substr(head.size(), text.size() - head.size() - tail.size()),
                                 std::regex("[0-9]+\\.[0-9]{3}"))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not a result line: " << text;
}
