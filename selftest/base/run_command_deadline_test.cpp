// RunCommand on programs that outlive the deadline: terminate, kill 3 s
// later if need be, always reap. A short deadline keeps the tests quick.
#include <signal.h>

#include <cerrno>
#include <regex>
#include <string>

#include "process/session_processes.h"
#include "run_command_fixture.h"

namespace {

struct DeadlineCase : NamedCase {
  std::string behaviour;     // shell commands run after "echo started"
  int status;                // what RunCommand reports
  bool reads_input = false;  // the shell itself waits for its standard input
};

class ShortDeadline : public RunCommandTest {
 protected:
  ShortDeadline() { command_deadline_ms = 300; }

  std::string pid_file = log_directory.path() + "/pid";
};

class DeadlineTest : public ShortDeadline, public testing::WithParamInterface<DeadlineCase> {};

std::string StatusMessage(int status) {
  return "Expected equality of these values:\n  0\n  retval\n    Which is: " +
         std::to_string(status) + "\nError running /bin/sh (errno code: " + std::to_string(status) +
         ").\n/bin/sh was stopped at its 0.3 s deadline.";
}

bool ProcessExists(const std::string &pid_text) {
  return kill(std::stoi(pid_text), 0) == 0 || errno != ESRCH;
}

TEST_P(DeadlineTest, StopsTheProgramAndReportsItsStatus) {
  const DeadlineCase &c = GetParam();
  // exec keeps the shell's pid for the sleep, so the pid file names it.
  const std::string script = "echo $$ > " + pid_file + "; echo started; " + c.behaviour;

  const Failures failures = RunScript(script);

  const std::string pid = ReadFile(pid_file);
  const std::string waiting = " It was blocked reading its standard input (process " +
                              pid.substr(0, pid.find('\n')) + ": /bin/sh -c " + script +
                              "), to which the program writes nothing.";
  EXPECT_TRUE(
      IsSingleFatalFailure(failures, StatusMessage(c.status) + (c.reads_input ? waiting : "")));
  const std::string head = ScriptAnnouncement(script) + "started\n";
  const std::string logged = LoggedSinceOpen();
  ASSERT_EQ(head, logged.substr(0, head.size()));
  EXPECT_TRUE(IsResultLine(logged.substr(head.size()), "/bin/sh", "FAILED", c.status));
  EXPECT_FALSE(ProcessExists(ReadFile(pid_file)));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DeadlineTest,
    testing::Values(DeadlineCase{{"holds_output_open"}, "exec sleep 100", -110},
                    DeadlineCase{{"closes_output_first"}, "exec sleep 100 >/dev/null 2>&1", 143},
                    DeadlineCase{
                        {"ignores_sigterm_holding_output"}, "trap '' TERM; exec sleep 100", -110},
                    DeadlineCase{{"ignores_sigterm_with_output_closed"},
                                 "trap '' TERM; exec sleep 100 >/dev/null 2>&1",
                                 137},
                    DeadlineCase{{"waits_for_its_input"}, "read line", -110, true}),
    CaseName());

TEST_F(DeadlineTest, KeywordBeforeTheDeadlineIsReportedInstead) {
  const std::string script = "echo 'Warning: no frames'; exec sleep 100";

  EXPECT_TRUE(IsSingleFatalFailure(RunScript(script),
                                   "Failed\nPlain text translation: found failure case 'warn' in "
                                   "'/bin/sh' output.\nThe line: Warning: no frames"));
  EXPECT_EQ(ScriptAnnouncement(script) + "Warning: no frames\n", LoggedSinceOpen());
}

}  // namespace

struct HelperCase : NamedCase {
  std::string helper;  // started in the background; the shell exits at once
};

// The program is a child subreaper, so that what a tool leaves comes to it.
class HelperHoldingTheOutput : public ShortDeadline,
                               public testing::WithParamInterface<HelperCase> {
 protected:
  HelperHoldingTheOutput() { BecomeChildSubreaper(); }
};

// The tool's run lasts as long as its output is held: to the deadline, where
// the helper that holds it is stopped and named, also one that left the
// run's session, and the result is the deadline's. The report says that the
// tool itself had ended, how and when, and what held its output.
TEST_P(HelperHoldingTheOutput, IsStoppedAtTheDeadlineAndNamed) {
  const std::string script =
      "echo started; " + GetParam().helper + " & echo $! > " + pid_file + "; exit 0";

  double seconds = 0;
  const Failures failures = RunScript(script, &seconds);

  const std::string pid = ReadFile(pid_file);
  ASSERT_EQ(1u, failures.size());
  EXPECT_TRUE(failures[0].fatally_failed());
  const std::regex message(
      "Expected equality of these values:\n  0\n  retval\n    Which is: -110\nError running "
      "/bin/sh \\(errno code: -110\\)\\.\n/bin/sh ended with status 0 after 0\\.[0-9]{3} s; its "
      "output was held open until the 0\\.3 s deadline by process " +
      pid.substr(0, pid.find('\n')) + ": sleep 100\\.");
  EXPECT_TRUE(std::regex_match(std::string(failures[0].message()), message))
      << failures[0].message();
  const std::string head = ScriptAnnouncement(script) + "started\nStopped process " +
                           pid.substr(0, pid.find('\n')) + " left behind by '/bin/sh': sleep 100\n";
  const std::string logged = LoggedSinceOpen();
  ASSERT_EQ(head, logged.substr(0, head.size()));
  EXPECT_TRUE(IsResultLine(logged.substr(head.size()), "/bin/sh", "FAILED", -110));
  EXPECT_FALSE(ProcessExists(pid));
  EXPECT_LT(seconds, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Helpers, HelperHoldingTheOutput,
                         testing::Values(HelperCase{{"in_the_session"}, "sleep 100"},
                                         HelperCase{{"in_a_session_of_its_own"},
                                                    "setsid sleep 100"}),
                         CaseName());
