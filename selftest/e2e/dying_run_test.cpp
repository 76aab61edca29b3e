// A run that dies where no test can report it: a signal it only survives
// long enough to kill its tools is named at the end of the test's log and on
// standard error, and the log names the tool that runs at any moment, also
// read while the tool hangs and after a SIGKILL of the program.
#include <gmock/gmock.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "child_subreaper.h"
#include "expected_texts.h"
#include "scenario.h"
#include "tree_files.h"

namespace e2e {
namespace {

using testing::EndsWith;

class DyingRun : public Scenario {
 protected:
  // Starts both tests with a capture that hangs; the only log once it runs.
  RunLogFile StartUntilTheCaptureHangs() {
    program = StartProgram(WithFault("grab:hang"));
    EXPECT_TRUE(ToolRuns("grab")) << "the capture never ran";
    const std::vector<RunLogFile> logs = RunLogs();
    EXPECT_EQ(1u, logs.size());
    return logs.empty() ? RunLogFile{} : logs[0];
  }

  RunLogFile OnlyLogAfterTheEnd() {
    const std::vector<RunLogFile> logs = RunLogs();
    EXPECT_EQ(1u, logs.size());
    return logs.empty() ? RunLogFile{} : logs[0];
  }

  std::unique_ptr<StartedProgram> program;
};

// The announcement is on disk before the tool starts, so whoever reads the
// log meanwhile, or after the program was killed, sees what was running.
TEST_F(DyingRun, LogNamesTheHangingCaptureAlsoAfterASigkill) {
  const RunLogFile running = StartUntilTheCaptureHangs();
  const Capture capture(kTvgtest256, TempDirOf(running));
  const std::string announced = "\nRunning: " + capture.grab() + " \n";
  EXPECT_THAT(running.text, EndsWith(announced));

  program->Signal(SIGKILL);
  EXPECT_EQ("signal 9", Finish(*program).how);
  EXPECT_THAT(OnlyLogAfterTheEnd().text, EndsWith(announced));
  // Nothing could clean up after the program: the capture and the player
  // are the test's now.
  for (const Adopted &left : orphans.Living()) {
    KillAndReap(left.pid);
  }
  std::filesystem::remove_all(capture.tempdir);
}

TEST_F(DyingRun, FatalSignalIsNamedInTheLogAndOnStandardError) {
  const RunLogFile running = StartUntilTheCaptureHangs();
  const Capture capture(kTvgtest256, TempDirOf(running));

  program->Signal(SIGUSR1);
  const ProgramEnd end = Finish(*program);
  EXPECT_EQ("signal " + std::to_string(SIGUSR1), end.how) << end.out << end.err;
  const std::string note =
      "The run was ended by signal 10 (SIGUSR1): every process it started "
      "was killed, and the temporary directory " +
      capture.tempdir + " is left.\n";
  EXPECT_EQ(note, end.err);
  EXPECT_THAT(OnlyLogAfterTheEnd().text, EndsWith("\nRunning: " + capture.grab() + " \n\n" + note));
  EXPECT_FALSE(PathExists(ReportPath()));
  std::filesystem::remove_all(capture.tempdir);
}

}  // namespace
}  // namespace e2e
