// RunCommand's verdict on how a program ended: start failures, exit
// statuses, and what reaches the program besides its pipes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "process/session_processes.h"
#include "run_command_fixture.h"

namespace {

// Makes a scratch directory the current one, so that tests can start programs by relative names
// such as "./x", and the names in the messages stay the same whatever the directory is called.
class ProgramInPrivateDirectoryTest : public RunCommandTest {
 protected:
  ScratchDirectory program_directory;
  // Must stay below program_directory: members are constructed in order of declaration, and this
  // one reads the directory's path. Destruction runs the other way round, so this object goes
  // before the directory does.
  CurrentDirectoryChange current{program_directory.path()};
};

// Unlike a keyword failure, a bad exit status is judged after the run is complete. The result line
// is therefore in the log, and the output copy and elapsed time are set although the run fails.
TEST_F(ProgramInPrivateDirectoryTest, NonZeroStatusIsLoggedThenFails) {
  WriteExecutable(program_directory.path() + "/x", "#!/bin/sh\necho 'all fine'\nexit 2\n");
  const char *const cmd[] = {"./x", "-u", "0", nullptr};
  std::string output_copy;
  double elapsed_seconds = -1.0;

  const Failures failures = Run(cmd, &elapsed_seconds, &output_copy);

  EXPECT_TRUE(IsSingleFatalFailure(failures,
                                   "Expected equality of these values:\n"
                                   "  0\n"
                                   "  retval\n"
                                   "    Which is: 2\n"
                                   "Error running ./x (errno code: 2).\n"
                                   "./x ended with exit status 2."));
  const std::string head = "\nRunning: ./x -u 0 \nall fine\n";
  const std::string logged = LoggedSinceOpen();
  ASSERT_EQ(head, logged.substr(0, head.size()));
  EXPECT_TRUE(IsResultLine(logged.substr(head.size()), "./x", "FAILED", 2));
  EXPECT_EQ("all fine\n", output_copy);
  EXPECT_GE(elapsed_seconds, 0.0);
}

// One row for a tool that kills itself, with or without a daemon that outlives it.
struct SignalledCase : NamedCase {
  bool leaves_a_daemon;
};

// The program is a child subreaper, so that the daemon comes to it.
class SignalledToolTest : public ProgramInPrivateDirectoryTest,
                          public testing::WithParamInterface<SignalledCase> {
 protected:
  SignalledToolTest() { BecomeChildSubreaper(); }

  // The daemon is left running by the run, and is this process's child.
  void TearDown() override {
    // In the row without a daemon there is no pid to read, and the empty text must be caught
    // before std::stoi, which throws on it.
    const std::string pid_text = ReadFile(daemon_pid_file);
    RunProcess daemon{};
    // A number from a file may by now belong to another process. The signal is sent only if that
    // process exists and is this one's child, which the daemon becomes once its own parent has
    // ended.
    if (!pid_text.empty() && ReadProcess(std::stoi(pid_text), daemon) &&
        daemon.parent == getpid()) {
      kill(daemon.pid, SIGKILL);
      // SIGKILL cannot be ignored, so this wait ends; without it the killed daemon would stay
      // behind as a zombie of the test program.
      waitpid(daemon.pid, nullptr, 0);
    }
    ProgramInPrivateDirectoryTest::TearDown();
  }

  std::string daemon_pid_file = program_directory.path() + "/daemon.pid";
};

// A signal is 128 + its number, also when a daemon the tool started holds the
// real reproc's exit pipe, so that the kernel tells the tool's end.
TEST_P(SignalledToolTest, FailsWithTheSignalsStatus) {
  // The inner quotes leave $$ to the daemon's own shell, and exec keeps that pid for the sleep, so
  // the file names the process to stop. Its streams go to /dev/null so that it does not hold the
  // tool's output open. The loop waits up to 200 times 0.01 s for the pid; otherwise the tool
  // could kill itself before the file is written and TearDown would find no daemon.
  const std::string daemon = "setsid -f sh -c 'echo $$ > " + daemon_pid_file +
                             "; exec sleep 600' </dev/null >/dev/null 2>&1\n"
                             "for i in $(seq 200); do [ -s " +
                             daemon_pid_file + " ] && break; sleep 0.01; done\n";
  WriteExecutable(program_directory.path() + "/x",
                  "#!/bin/sh\n" + (GetParam().leaves_a_daemon ? daemon : "") + "kill -KILL $$\n");
  const char *const cmd[] = {"./x", nullptr};

  const Failures failures = Run(cmd);

  EXPECT_TRUE(IsSingleFatalFailure(failures,
                                   "Expected equality of these values:\n"
                                   "  0\n"
                                   "  retval\n"
                                   "    Which is: 137\n"
                                   "Error running ./x (errno code: 137).\n"
                                   "./x was killed by signal 9 (SIGKILL)."));
  // Shows that the row tested what it claims: a daemon that failed to start would leave the file
  // empty, and the status check alone would still pass.
  EXPECT_EQ(GetParam().leaves_a_daemon, !ReadFile(daemon_pid_file).empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, SignalledToolTest,
                         testing::Values(SignalledCase{{"alone"}, false},
                                         SignalledCase{{"leaving_a_daemon"}, true}),
                         CaseName());

struct StartFailureCase : NamedCase {
  const char *program;
  bool present_without_execute_permission;
  const char *reason;
};

class StartFailureTest : public ProgramInPrivateDirectoryTest,
                         public testing::WithParamInterface<StartFailureCase> {};

// A program that cannot be started has no end to report, so the log holds the announcement and the
// reason but no result line. The reason must read the same in the log and in the failure.
TEST_P(StartFailureTest, FailsBeforeAnyOutputWithOnlyTheAnnouncement) {
  const StartFailureCase &c = GetParam();
  // The relative name lands in the private directory. The two rows separate a file that does not
  // exist from one that exists but may not be executed, and the system's text for each must come
  // through.
  if (c.present_without_execute_permission) {
    WriteFile(c.program, "#!/bin/sh\necho ran\n");
  }
  const char *const cmd[] = {c.program, nullptr};

  const Failures failures = Run(cmd);

  EXPECT_TRUE(IsSingleFatalFailure(failures,
                                   "Expected: (nullptr) != (c_output), actual: (nullptr) vs NULL\n"
                                   "Could not start " +
                                       std::string(c.program) + ": " + c.reason +
                                       " (current directory: " + CurrentDirectory() + ")."));
  EXPECT_EQ("\nRunning: " + std::string(c.program) + " \nCould not start '" + c.program +
                "': " + c.reason + ".\n",
            LoggedSinceOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartFailureTest,
    testing::Values(StartFailureCase{{"missing"}, "./missing", false, "No such file or directory"},
                    StartFailureCase{
                        {"not_executable"}, "./not_executable", true, "Permission denied"}),
    CaseName());

TEST_F(RunCommandTest, RunLogIsNotInheritedByTheProgram) {
  const int fd = DescriptorOpenOn(log_directory.path() + "/" + log_name + ".log");
  // Needed for the check to mean anything: with -1 the script would look for /proc/$$/fd/-1, which
  // does not exist, and would pass without testing the log's descriptor.
  ASSERT_NE(-1, fd);
  // The test is the script's last command, so its status is the shell's: 0 if the descriptor's
  // number is not open there, 1 if it was inherited, which RunCommand then reports as a failure.
  const std::string script = "[ ! -e /proc/$$/fd/" + std::to_string(fd) + " ]";

  EXPECT_EQ(0, RunScript(script).size());
}

TEST_F(RunCommandTest, WithoutAnOpenLogStillRunsAndReports) {
  // googletest calls TearDown again after the body, so the fixture's TearDown has to bear being
  // called twice.
  TearDown();

  EXPECT_TRUE(IsSingleFatalFailure(
      RunScript("echo fine; exit 1"),
      "Expected equality of these values:\n  0\n  retval\n    Which is: 1\n"
      "Error running /bin/sh (errno code: 1).\n/bin/sh ended with exit status 1."));
}

}  // namespace
