// leave-child, leave-quiet-child and daemon: the processes a tool leaves
// running, what they hold of the tool, and that the tool itself goes on.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "adopted_processes.h"
#include "case_name.h"
#include "core/unique_fd.h"
#include "private_host.h"
#include "tool_process.h"

namespace simboard_test {
namespace {

using testing::SizeIs;

const std::vector<std::string> kFwinfoArgs{"-u", "1"};
// The command line a helper must show when its fault was given the value 600.
const std::vector<std::string> kSleep600{"sleep", "600"};
const std::map<int, std::string> kOnlyDevNull{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};

// Shows that the fault did not disturb the tool itself: it succeeded, printed its usual report and
// wrote nothing to stderr.
void ExpectNormalFwinfo(const ToolRun &run) {
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, testing::StartsWith("board: TVG image simulator"));
  EXPECT_EQ(run.err, "");
}

// Reading stops at the end of the text or at the first word that is no number. A missing pid file
// reads as empty text and so gives an empty list, which the caller's size check reports.
std::vector<pid_t> PidsIn(const std::string &text) {
  std::vector<pid_t> pids;
  std::istringstream lines(text);
  for (pid_t pid; lines >> pid;) {
    pids.push_back(pid);
  }
  return pids;
}

class LeftoverTest : public testing::Test {
 protected:
  // The file lies in this test's own state directory, so the pids in it come from tools that this
  // test started.
  std::string DaemonPidFile() const { return host.StateDir() + "/daemon.pid"; }

  AdoptedProcesses adopted;  // first, so that it ends what is left last
  PrivateHost host;
};

TEST_F(LeftoverTest, LeftChildHoldsTheToolsOutputAfterTheToolEnded) {
  // PipedTool lets the test look at the pipes while the helper still holds them. RunTool reads
  // them to their end and would wait for the whole sleep.
  PipedTool tool("fwinfo", kFwinfoArgs, "fwinfo:leave-child=600");
  tool.WaitForExit();
  EXPECT_TRUE(tool.OutputHeldOpen());
  std::vector<pid_t> helpers = adopted.SleepingOnceStarted("600");
  // This has to be an ASSERT, because helpers[0] is read next.
  ASSERT_THAT(helpers, SizeIs(1));
  ProcessFacts helper = FactsOf(helpers[0]);
  EXPECT_EQ(helper.command, kSleep600);
  EXPECT_EQ(helper.group, ::getpgrp()) << "the tool's process group, which is ours";
  EXPECT_EQ(helper.session, ::getsid(0));
  // Both ends of one pipe have the same target, so the helper's write end can be compared with the
  // read end held by this process.
  EXPECT_EQ(helper.descriptors[1], DescriptorTarget(::getpid(), tool.StdoutReadEnd()));
  EXPECT_EQ(helper.descriptors[2], DescriptorTarget(::getpid(), tool.StderrReadEnd()));

  // A pipe reaches its end only when its last writer is gone. The tool has already exited, so
  // ending the helper closes the remaining write ends, and Finish can then collect the output.
  KillAndReap(helpers[0]);
  EXPECT_FALSE(tool.OutputHeldOpen());
  ExpectNormalFwinfo(tool.Finish());
}

TEST_F(LeftoverTest, QuietChildStaysInTheToolsGroupButLeavesTheOutputFree) {
  // That RunTool returns while the sleep is still running already shows that the helper holds
  // neither pipe.
  ExpectNormalFwinfo(RunTool("fwinfo", kFwinfoArgs, "fwinfo:leave-quiet-child=600"));
  std::vector<pid_t> helpers = adopted.SleepingOnceStarted("600");
  ASSERT_THAT(helpers, SizeIs(1));
  ProcessFacts helper = FactsOf(helpers[0]);
  EXPECT_EQ(helper.group, ::getpgrp());
  EXPECT_EQ(helper.session, ::getsid(0));
  for (int stdio_fd : {0, 1, 2}) {
    EXPECT_EQ(helper.descriptors[stdio_fd], "/dev/null");
  }
}

TEST_F(LeftoverTest, HelperInheritsTheToolsIgnoredTerminate) {
  // In the mask, signal n is bit n - 1, so SIGTERM, number 15, is bit 14 or 0x4000.
  constexpr unsigned long long kTermBit = 1ULL << (SIGTERM - 1);
  // The run without ignore-term is the control: it shows that the bit does not come from the test
  // process. The lengths 600 and 601 tell the two helpers apart. An ignored signal stays ignored
  // across fork and exec, whereas a handler would be reset by exec.
  ExpectNormalFwinfo(RunTool("fwinfo", kFwinfoArgs, "fwinfo:leave-quiet-child=600"));
  ExpectNormalFwinfo(
      RunTool("fwinfo", kFwinfoArgs, "fwinfo:ignore-term;fwinfo:leave-quiet-child=601"));
  ASSERT_THAT(adopted.SleepingOnceStarted("600"), SizeIs(1));
  ASSERT_THAT(adopted.SleepingOnceStarted("601"), SizeIs(1));
  EXPECT_EQ(FactsOf(adopted.Sleeping("600")[0]).ignored_signals & kTermBit, 0u);
  EXPECT_NE(FactsOf(adopted.Sleeping("601")[0]).ignored_signals & kTermBit, 0u);
}

TEST_F(LeftoverTest, DaemonHoldsNothingOfTheToolAndIsRecordedByPid) {
  // A descriptor the tool inherits and does not use, which a daemon must not
  // keep either.
  simboard::UniqueFd inherited(::open("/dev/zero", O_RDONLY));
  // Opened without O_CLOEXEC, the descriptor passes through exec into the tool. Had the open
  // failed, there would be nothing to inherit, and the descriptor check below would prove less.
  ASSERT_TRUE(inherited.Valid());
  // run_tool reads the pipes to their end: it returns only if the daemons
  // hold neither of them.
  ExpectNormalFwinfo(RunTool("fwinfo", kFwinfoArgs, "fwinfo:daemon=600;fwinfo:daemon=601"));
  std::vector<pid_t> recorded = PidsIn(ReadText(DaemonPidFile()));
  ASSERT_THAT(recorded, SizeIs(2));
  // The pid file keeps the order of the faults, 600 before 601. at(0) throws if no such process
  // was found, which fails the test instead of reading past the end.
  EXPECT_EQ(recorded, (std::vector<pid_t>{adopted.SleepingOnceStarted("600").at(0),
                                          adopted.SleepingOnceStarted("601").at(0)}));
  ProcessFacts daemon = FactsOf(recorded[0]);
  EXPECT_EQ(daemon.command, kSleep600);
  // setsid gives its caller a new session and group, both numbered like its own pid. A child
  // forked after that keeps those two numbers but has another pid, which is the combination the
  // next three checks ask for.
  EXPECT_NE(daemon.session, ::getsid(0));
  EXPECT_NE(daemon.session, recorded[0]) << "not a session leader: it can take no terminal";
  EXPECT_EQ(daemon.group, daemon.session);
  // The whole map is compared, so a further open descriptor, such as the inherited /dev/zero,
  // would fail here.
  EXPECT_EQ(daemon.descriptors, kOnlyDevNull);
  EXPECT_EQ(daemon.working_directory, "/");
}

struct StartFailure : NamedCase {
  const char *fault;
  const char *message;
};

// The parameter comes through WithParamInterface because LeftoverTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class LeftoverStartFailure : public LeftoverTest, public testing::WithParamInterface<StartFailure> {
 protected:
  // Tools started from here inherit this PATH. It names a directory that the fixture does not
  // create, so looking up sleep fails. The fixture's members are built before SetUp runs, so host
  // can be used.
  void SetUp() override {
    const char *path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (host.StateDir() + "/no-commands-here").c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

 private:
  std::string saved_path_;
};

TEST_P(LeftoverStartFailure, IsAnErrorThatLeavesNothing) {
  ToolRun run = RunTool("fwinfo", kFwinfoArgs, GetParam().fault);
  EXPECT_EQ(run.exit_code, 1);
  // The usual report is missing too, so the failed start ends the tool before it prints anything
  // to stdout.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(GetParam().message) + ": No such file or directory\n");
  // A daemon that never started must not leave a pid behind for a later reader.
  EXPECT_FALSE(FileExists(DaemonPidFile()));
  EXPECT_THAT(adopted.Sleeping("600"), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(MissingSleep, LeftoverStartFailure,
                         testing::Values(StartFailure{"LeaveChild", "fwinfo:leave-child=600",
                                                      "error: cannot start sleep"},
                                         StartFailure{"LeaveQuietChild",
                                                      "fwinfo:leave-quiet-child=600",
                                                      "error: cannot start sleep"},
                                         StartFailure{"Daemon", "fwinfo:daemon=600",
                                                      "error: cannot start sleep as a daemon"}),
                         CaseName());

}  // namespace
}  // namespace simboard_test
