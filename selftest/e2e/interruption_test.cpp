// The run stopped from outside by a signal to the program's pid: during the
// capture (also one blocked by the launcher, and with a detached player), during
// a tool that ignores terminate, in set-up, while the player is being
// stopped, between the two tests, in a --gtest_repeat round, and a second
// signal during the clean-up. The run ends killed by that signal, soon, with
// its report written, the later test skipped, nothing left behind, and the
// signal named on standard error. A board library that never returns still
// lets one signal, or two, end the run in time. A signal the run only
// survives long enough to kill its tools is named in the log and on standard
// error, and the log names the running tool even after a SIGKILL.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "case_name.h"
#include "child_subreaper.h"
#include "condition_wait.h"
#include "core/unique_fd.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "process_listing.h"
#include "scenario.h"
#include "tree_files.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;

// The program ends at most 3.5 s after the signal. The margin only keeps a
// loaded machine from failing the check; a run that waited out a second
// grace period would still fail it.
constexpr milliseconds kEndBound{3500 + 1500};

const char kDefaultHost[] = "board r7 0 7300412 3.2.0\nboard tvg 1 6900917 2.5.1\nwire 1 0\n";

class InterruptedRun : public Scenario {
 protected:
  // A program a failed check left running goes first: what the scenario's
  // tear-down then finds is only what the run left.
  void TearDown() override {
    program.reset();
    Scenario::TearDown();
  }

  // Starts the program with its host description a FIFO, so that the board
  // library blocks reading it; `writer` is the FIFO's other end, once the
  // program has opened it.
  void StartWithHostDescriptionUnwritten(simboard::UniqueFd &writer) {
    const std::string fifo = scratch.host_dir() + "/host.conf";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    program = StartProgram();
    ASSERT_TRUE(WaitUntil([&] {
      writer = simboard::UniqueFd(open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      return writer.Valid();
    })) << "the program never opened the host description";
  }

  // Starts both tests and sends the signal once the tool runs and has
  // written its journal line (and ignores terminate, when asked).
  void InterruptWhenRunning(const std::string &tool, int signal_number,
                            const std::string &fault = "", int ignored_signal = 0,
                            const std::vector<std::string> &wrapper = {}) {
    RunSettings settings = WithFault(fault);
    settings.wrapper = wrapper;
    program = StartProgram(settings);
    ASSERT_TRUE(ToolRuns(tool, ignored_signal)) << tool << " never ran";
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<std::string> runs = Journal();
      return std::any_of(runs.begin(), runs.end(), [&](const std::string &run) {
        return run.rfind("./" + tool + " ", 0) == 0;
      });
    })) << tool
        << " wrote no journal line";
    Interrupt(signal_number);
  }

  void Interrupt(int signal_number) {
    signalled_at = program->Signal(signal_number);
    end = Finish(*program);
    report = Report(end);
  }

  // Killed by the signal within the bound, the first test's first failure the
  // interruption during ./grab (whatever the stop found after it), the second
  // skipped.
  void ExpectInterruptedFirstWhileGrabRan(int signal_number) {
    ExpectEndedBy(signal_number);
    ASSERT_THAT(report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
    ASSERT_FALSE(report.tests[0].failures.empty());
    EXPECT_EQ(Explicit(Interruption(signal_number) + " while ./grab was running."),
              report.tests[0].failures[0]);
    ExpectSkipped(report.tests[1], signal_number);
  }

  // Killed by the signal within the bound, the first test failed with these
  // failures and the second skipped; one log, ending with the interruption.
  void ExpectFirstTestInterrupted(int signal_number, const std::vector<std::string> &failures) {
    ExpectEndedBy(signal_number);
    ASSERT_THAT(report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
    EXPECT_THAT(report.tests[0].failures, ElementsAreArray(failures));
    EXPECT_FALSE(report.tests[0].skipped);
    ExpectSkipped(report.tests[1], signal_number);
    EXPECT_THAT(end.out, HasSubstr("\n[==========] 2 tests from 1 test suite ran."));
    logs = RunLogs();
    ASSERT_EQ(1u, logs.size());
    ExpectSetUpLines(logs[0], scratch.run_dir(), scratch.temp_location());
    EXPECT_THAT(logs[0].text, EndsWith("\n" + Interruption(signal_number) + ".\n"));
    capture.emplace(kTvgtest256, TempDirOf(logs[0]));
  }

  // Killed by the signal within the bound; standard error names it.
  void ExpectEndedBy(int signal_number) {
    EXPECT_EQ("signal " + std::to_string(signal_number), end.how) << end.out << end.err;
    EXPECT_LT(end.at - signalled_at, kEndBound);
    EXPECT_EQ(Interruption(signal_number) + ".\n", end.err);
  }

  void ExpectSkipped(const TestVerdict &test, int signal_number) {
    EXPECT_TRUE(test.skipped) << test.full_name;
    EXPECT_THAT(test.failures, IsEmpty()) << test.full_name;
    EXPECT_THAT(end.out, HasSubstr("Not run: " + Interruption(signal_number) +
                                   " before this test started.\n[  SKIPPED ] " + test.full_name));
  }

  std::vector<std::string> Journal() const { return ReadJournal(scratch.host_dir()); }

  std::unique_ptr<StartedProgram> program;
  std::chrono::steady_clock::time_point signalled_at;
  ProgramEnd end;
  GtestReport report;
  std::vector<RunLogFile> logs;
  std::optional<Capture> capture;
};

struct SignalCase : NamedCase {
  int number;
  std::vector<std::string> wrapper;  // a launcher that blocks it, then execs the program
};

class SignalDuringCapture : public InterruptedRun,
                            public testing::WithParamInterface<SignalCase> {};

// The capture is stopped, then the player; the log's last blocks say so.
TEST_P(SignalDuringCapture, StopsCaptureAndPlayerAndSkipsTheRest) {
  const int signal_number = GetParam().number;
  ASSERT_NO_FATAL_FAILURE(InterruptWhenRunning("grab", signal_number, "", 0, GetParam().wrapper));
  ASSERT_NO_FATAL_FAILURE(ExpectFirstTestInterrupted(
      signal_number, {Explicit(Interruption(signal_number) + " while ./grab was running."),
                      NoNewFatalFailure("RunCommand(cmd_grab)"), RunGrabTestFailure(kTvgtest256)}));
  EXPECT_THAT(Summaries(logs[0].log),
              ElementsAreArray(Concatenated(
                  ConfiguredLog(*capture),
                  {Interrupted(capture->grab()), BackgroundCutShort(capture->tvgplay())})));
  EXPECT_THAT(PlayerOutput(logs[0]), EndsWith("\n'./tvgplay' was stopped by the program.\n\n" +
                                              Interruption(signal_number) + ".\n"));
  EXPECT_EQ(WithoutPlayer(PassingJournal(*capture)), WithoutPlayer(Journal()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringCapture,
    testing::Values(SignalCase{{"SIGTERM"}, SIGTERM, {}}, SignalCase{{"SIGINT"}, SIGINT, {}},
                    SignalCase{{"SIGHUP"}, SIGHUP, {}}, SignalCase{{"SIGQUIT"}, SIGQUIT, {}},
                    SignalCase{{"SIGTERMBlockedAtStart"}, SIGTERM, {"env", "--block-signal=TERM"}}),
    CaseName());

// The player is a wrapper that detached the real one, which ignores
// terminate: the interruption's stop ends the wrapper, and the real player,
// which then comes to the program from a session of its own, is still the
// run's and is killed before the program ends.
TEST_F(InterruptedRun, DetachedPlayerOrphanedByTheStopIsKilled) {
  scratch.RenameInRunDir("tvgplay", "tvgplay.real");
  scratch.WriteScript("tvgplay", "#!/bin/sh\nsetsid ./tvgplay.real \"$@\"\n");
  ASSERT_NO_FATAL_FAILURE(InterruptWhenRunning("grab", SIGTERM, "tvgplay:ignore-term"));
  ExpectInterruptedFirstWhileGrabRan(SIGTERM);
  EXPECT_TRUE(ProcessesRunningFrom(scratch.run_dir()).empty()) << "the real player plays on";
}

// Terminate does nothing to the tool: it is killed 3 s after the signal,
// and the run still ends within the bound.
TEST_F(InterruptedRun, ToolIgnoringTerminateIsKilledAfterTheGracePeriod) {
  ASSERT_NO_FATAL_FAILURE(
      InterruptWhenRunning("tvgconf", SIGTERM, "tvgconf:hang;tvgconf:ignore-term", SIGTERM));
  ASSERT_NO_FATAL_FAILURE(ExpectFirstTestInterrupted(
      SIGTERM, {Explicit(Interruption(SIGTERM) + " while ./tvgconf was running."),
                NoNewFatalFailure("RunCommand(cmd_tvgconf)"),
                NoNewFatalFailure("ConfigureBoards(test_cfg)"), RunGrabTestFailure(kTvgtest256)}));
  EXPECT_THAT(Summaries(logs[0].log), ElementsAreArray(Concatenated(
                                          ImagesLog(*capture), {Interrupted(capture->tvgconf())})));
  ASSERT_FALSE(logs[0].log.blocks.empty());
  const LogBlock &tvgconf = logs[0].log.blocks.back();
  EXPECT_EQ("", tvgconf.output);
  ASSERT_TRUE(tvgconf.result);
  EXPECT_GE(std::atof(tvgconf.result->seconds.c_str()), 3.0);
  EXPECT_EQ("\n" + Interruption(SIGTERM) + ".\n", logs[0].log.unparsed);
  EXPECT_EQ(Concatenated(IdentityRuns(*capture), {capture->mkframes(), capture->tvgconf()}),
            Journal());
}

// The board library's read of a host description that is a FIFO blocks set-up
// until the test writes the description; the signal comes meanwhile. Set-up
// then completes, and the first tool is refused.
TEST_F(InterruptedRun, SignalInSetUpRefusesTheFirstTool) {
  simboard::UniqueFd writer;
  ASSERT_NO_FATAL_FAILURE(StartWithHostDescriptionUnwritten(writer));
  signalled_at = program->Signal(SIGTERM);
  ASSERT_EQ(static_cast<ssize_t>(sizeof kDefaultHost - 1),
            write(writer.Get(), kDefaultHost, sizeof kDefaultHost - 1));
  writer.Reset();
  end = Finish(*program);
  report = Report(end);

  ASSERT_NO_FATAL_FAILURE(ExpectFirstTestInterrupted(
      SIGTERM, {Explicit(Interruption(SIGTERM) + " before ./fwinfo could start."),
                NoNewFatalFailure("RunCommand(cmd_fwinfo_s5)"),
                NoNewFatalFailure("DocumentDevices(str_tvg_unit)")}));
  EXPECT_THAT(Summaries(logs[0].log), ElementsAre(CutShort(Fwinfo("1"))));
  EXPECT_EQ("Could not start './fwinfo': " + Interruption(SIGTERM) + ".\n\n" +
                Interruption(SIGTERM) + ".\n",
            logs[0].log.blocks.back().output);
  EXPECT_THAT(Journal(), IsEmpty());
}

// The procedure itself ends well (the player, which ignores terminate, is
// killed at its grace period), so the failure comes from tear-down.
TEST_F(InterruptedRun, SignalWhileThePlayerIsStoppedFailsTheTestInTearDown) {
  // The capture's result line is on disk just before the stop begins.
  program = StartProgram(WithFault("tvgplay:ignore-term"));
  ASSERT_TRUE(RunLogShows("\nCommand './grab' finished after "));
  Interrupt(SIGTERM);
  ASSERT_NO_FATAL_FAILURE(
      ExpectFirstTestInterrupted(SIGTERM, {Explicit(Interruption(SIGTERM) + ".")}));
  EXPECT_THAT(Summaries(logs[0].log), ElementsAreArray(PassingLog(*capture)));
  ExpectPlayerOutput(logs[0], capture->units, false);
  EXPECT_EQ("\n" + Interruption(SIGTERM) + ".\n", logs[0].log.unparsed);
  EXPECT_EQ(PassingJournal(*capture), PlayerBeforeCapture(Journal()));
}

// Sent as soon as the console reports the first test: the second one is
// either skipped or, if it had started, failed as interrupted.
TEST_F(InterruptedRun, SignalBetweenTheTestsLeavesTheFirstOnePassed) {
  program = StartProgram();
  ASSERT_TRUE(program->Printed(std::string("[       OK ] ") + kFirstTest));
  Interrupt(SIGTERM);

  ExpectEndedBy(SIGTERM);
  ASSERT_THAT(report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  EXPECT_TRUE(report.tests[0].passed());
  logs = RunLogs();
  ASSERT_FALSE(logs.empty());
  ExpectPassingLog(logs[0], Capture(kTvgtest256, TempDirOf(logs[0])), scratch.run_dir(),
                   scratch.temp_location());
  const TestVerdict &second = report.tests[1];
  if (second.skipped) {
    ExpectSkipped(second, SIGTERM);
    EXPECT_EQ(1u, logs.size());
    return;
  }
  ASSERT_FALSE(second.failures.empty());
  EXPECT_THAT(second.failures[0], HasSubstr(Interruption(SIGTERM)));
  ASSERT_EQ(2u, logs.size());
  EXPECT_THAT(logs[1].text, EndsWith("\n" + Interruption(SIGTERM) + ".\n"));
}

// While the program waits for a tool that ignores terminate, a second
// signal ends it at once: long before the 3 s the first signal allows,
// without a report, the tool killed and the temporary directory removed
// (checked at tear-down).
TEST_F(InterruptedRun, SecondSignalEndsTheCleanUpAtOnce) {
  constexpr milliseconds kAtOnce{2500};
  program = StartProgram(WithFault("tvgconf:hang;tvgconf:ignore-term"));
  ASSERT_TRUE(ToolRuns("tvgconf", SIGTERM));
  signalled_at = program->Signal(SIGTERM);
  program->Signal(SIGTERM);
  end = Finish(*program);

  EXPECT_EQ("signal 15", end.how) << end.out << end.err;
  EXPECT_LT(end.at - signalled_at, kAtOnce);
  EXPECT_FALSE(PathExists(ReportPath()));
  logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  ASSERT_FALSE(logs[0].log.blocks.empty());
  const Capture first(kTvgtest256, TempDirOf(logs[0]));
  EXPECT_EQ(CutShort(first.tvgconf()), Summary(logs[0].log.blocks.back()));
  const std::string note = "The run was ended at once by a second signal, " + SignalText(SIGTERM) +
                           ": every process it started was killed, and no report was written.\n";
  EXPECT_THAT(logs[0].text, EndsWith("\n" + note));
  EXPECT_EQ(note, end.err);
}

struct RepeatCase : NamedCase {
  int rounds;       // --gtest_repeat=
  int interrupted;  // the round during whose first capture the signal comes
};

class InterruptedRepeat : public InterruptedRun, public testing::WithParamInterface<RepeatCase> {};

// Each round of --gtest_repeat writes the report over the last one's: the
// run ends before the round after the interrupted one, so the report keeps
// the interruption.
TEST_P(InterruptedRepeat, InterruptionIsInTheReport) {
  const RepeatCase &row = GetParam();
  program = StartProgram(WithArguments({"--gtest_repeat=" + std::to_string(row.rounds)}));
  if (row.interrupted > 1) {
    ASSERT_TRUE(program->Printed("Repeating all tests (iteration " +
                                 std::to_string(row.interrupted) + ")"));
  }
  ASSERT_TRUE(ToolRuns("grab"));
  Interrupt(SIGTERM);

  ExpectInterruptedFirstWhileGrabRan(SIGTERM);
  // googletest names the next round before the run ends there.
  const size_t next_round =
      end.out.find("Repeating all tests (iteration " + std::to_string(row.interrupted + 1));
  EXPECT_TRUE(next_round == std::string::npos ||
              end.out.find("[ RUN      ]", next_round) == std::string::npos)
      << "a later round ran";
  // The interrupted round's first test has a log; every earlier round left two.
  EXPECT_EQ(static_cast<size_t>(2 * row.interrupted - 1), RunLogs().size());
}

INSTANTIATE_TEST_SUITE_P(Rounds, InterruptedRepeat,
                         testing::Values(RepeatCase{{"FirstOfTwo"}, 2, 1},
                                         RepeatCase{{"SecondOfThree"}, 3, 2}),
                         CaseName());

// The board library blocks reading a host description that is a FIFO no one
// writes: the first signal ends the run after the library's grace, a second
// at once; standard error and the log say what was not done.
struct BlockedLibraryCase : NamedCase {
  int signals;
  milliseconds bound;
};

class BlockedBoardLibrary : public InterruptedRun,
                            public testing::WithParamInterface<BlockedLibraryCase> {};

TEST_P(BlockedBoardLibrary, SignalEndsTheRunInTime) {
  simboard::UniqueFd writer;
  ASSERT_NO_FATAL_FAILURE(StartWithHostDescriptionUnwritten(writer));
  signalled_at = program->Signal(SIGTERM);
  for (int more = 1; more < GetParam().signals; ++more) {
    program->Signal(SIGTERM);
  }
  end = Finish(*program);

  EXPECT_EQ("signal 15", end.how) << end.out << end.err;
  EXPECT_LT(end.at - signalled_at, GetParam().bound);
  const std::string note = Interruption(SIGTERM) +
                           " while it waited for the board library, which did not return: every "
                           "process of the run was killed, but the report was not written.\n";
  EXPECT_EQ(note, end.err);
  EXPECT_FALSE(PathExists(ReportPath()));
  logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  EXPECT_EQ("Current Directory: " + scratch.run_dir() + "\n\n" + note, logs[0].text);
  EXPECT_THAT(Journal(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedBoardLibrary,
                         testing::Values(BlockedLibraryCase{{"One"}, 1, kEndBound},
                                         BlockedLibraryCase{{"Two"}, 2, milliseconds(1000 + 500)}),
                         CaseName());

class DyingRun : public InterruptedRun {
 protected:
  // Starts both tests with a capture that hangs; the log once it runs.
  RunLogFile StartUntilTheCaptureHangs() {
    program = StartProgram(WithFault("grab:hang"));
    EXPECT_TRUE(ToolRuns("grab")) << "the capture never ran";
    return OnlyLog();
  }

  RunLogFile OnlyLog() {
    logs = RunLogs();
    EXPECT_EQ(1u, logs.size());
    return logs.empty() ? RunLogFile{} : logs[0];
  }
};

// The announcement is on disk before the tool starts, so whoever reads the
// log meanwhile, or after the program was killed, sees what was running.
TEST_F(DyingRun, LogNamesTheHangingCaptureAlsoAfterASigkill) {
  const RunLogFile running = StartUntilTheCaptureHangs();
  capture.emplace(kTvgtest256, TempDirOf(running));
  const std::string announced = "\nRunning: " + capture->grab() + " \n";
  EXPECT_THAT(running.text, EndsWith(announced));

  program->Signal(SIGKILL);
  EXPECT_EQ("signal 9", Finish(*program).how);
  EXPECT_THAT(OnlyLog().text, EndsWith(announced));
  // Nothing could clean up after the program: the capture and the player
  // are the test's now.
  for (const Adopted &left : orphans.Living()) {
    KillAndReap(left.pid);
  }
  std::filesystem::remove_all(capture->tempdir);
}

TEST_F(DyingRun, FatalSignalIsNamedInTheLogAndOnStandardError) {
  capture.emplace(kTvgtest256, TempDirOf(StartUntilTheCaptureHangs()));

  program->Signal(SIGUSR1);
  end = Finish(*program);
  EXPECT_EQ("signal " + std::to_string(SIGUSR1), end.how) << end.out << end.err;
  const std::string note =
      "The run was ended by signal 10 (SIGUSR1): every process it started was killed, and the "
      "temporary directory " +
      capture->tempdir + " is left.\n";
  EXPECT_EQ(note, end.err);
  EXPECT_THAT(OnlyLog().text, EndsWith("\nRunning: " + capture->grab() + " \n\n" + note));
  EXPECT_FALSE(PathExists(ReportPath()));
  std::filesystem::remove_all(capture->tempdir);
}

}  // namespace
}  // namespace e2e
