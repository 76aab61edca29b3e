// A tool that cannot be started: missing, a script whose interpreter is
// missing, not executable, a directory, or no descriptors left for its pipes. The failure names the
// tool, the reason and the current directory; the log says the same after the announcement.
#include <gmock/gmock.h>

#include <filesystem>

#include "case_name.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using testing::ElementsAre;
using testing::ElementsAreArray;

void Remove(const ScratchRun &run, const std::string &tool) { run.RemoveFromRunDir(tool); }

void TakeAwayExecution(const ScratchRun &run, const std::string &tool) {
  fs::permissions(fs::path(run.run_dir()) / tool, fs::perms::owner_read | fs::perms::owner_write);
}

void ReplaceByDirectory(const ScratchRun &run, const std::string &tool) {
  run.RemoveFromRunDir(tool);
  fs::create_directory(fs::path(run.run_dir()) / tool);
}

void LeaveAsIs(const ScratchRun &, const std::string &) {}

void ScriptWithoutItsInterpreter(const ScratchRun &run, const std::string &tool) {
  run.RemoveFromRunDir(tool);
  run.WriteScript(tool, "#!/nonexistent/sh -e\nexit 0\n");
}

void ScriptWithWindowsLineEnds(const ScratchRun &run, const std::string &tool) {
  run.RemoveFromRunDir(tool);
  run.WriteScript(tool, "#!/bin/sh\r\nexit 0\r\n");
}

// Set-up holds five descriptors (the standard streams, the run log, the
// pair lock) and needs one more for a moment (the board library may write
// the host description); the sanitizers' runtime wants a few more now and
// then. Starting a tool takes seven more with our process library (two
// output pipes, the exec-error pipe and a pidfd), and at least four with
// any. So 9 lets set-up through and fails the first start; the experiment
// found set-up failing below 7 and the first start succeeding from 12.
const std::vector<std::string> kNineDescriptors = {"sh", "-c", "ulimit -n 9; exec \"$@\"", "sh"};

struct StartFailureCase : NamedCase {
  const char *tool;  // without "./"
  void (*prepare)(const ScratchRun &, const std::string &tool);
  std::vector<std::string> wrapper;
  const char *reason;
  std::vector<std::string> callers;  // the failed steps around RunCommand, innermost first
};

class UnstartableTool : public Scenario, public testing::WithParamInterface<StartFailureCase> {};

bool IsRunOf(const std::string &entry, const std::string &program) {
  return entry.rfind(program + " ", 0) == 0;
}

// The entries before the program's, then the program's own, cut short.
std::vector<std::string> LogUpTo(const Capture &capture, const std::string &program) {
  std::vector<std::string> blocks;
  for (const std::string &block : PassingLog(capture)) {
    if (IsRunOf(block, program)) {
      blocks.push_back(CutShort(block.substr(0, block.find(" => "))));
      break;
    }
    blocks.push_back(block);
  }
  return blocks;
}

std::vector<std::string> JournalBefore(const Capture &capture, const std::string &program) {
  std::vector<std::string> runs;
  for (const std::string &run : PassingJournal(capture)) {
    if (IsRunOf(run, program)) {
      break;
    }
    runs.push_back(run);
  }
  return runs;
}

TEST_P(UnstartableTool, NamesToolReasonAndDirectory) {
  const StartFailureCase &row = GetParam();
  const std::string program = std::string("./") + row.tool;
  row.prepare(scratch, row.tool);
  RunSettings settings;
  settings.arguments = {"--gtest_filter=*grab_tvgtest256"};
  settings.wrapper = row.wrapper;
  const Outcome outcome = RunProgram(settings);

  EXPECT_EQ(1, outcome.child.status) << outcome.child.out << outcome.child.err;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest));
  std::vector<std::string> failures = {StartFailure(program, row.reason, scratch.run_dir())};
  for (const std::string &caller : row.callers) {
    failures.push_back(NoNewFatalFailure(caller));
  }
  EXPECT_THAT(outcome.report.tests[0].failures, ElementsAreArray(failures));

  const std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  ExpectSetUpLines(logs[0], scratch.run_dir(), scratch.temp_location());
  const Capture capture(kTvgtest256, TempDirOf(logs[0]));
  EXPECT_THAT(Summaries(logs[0].log), ElementsAreArray(LogUpTo(capture, program)));
  EXPECT_EQ("Could not start '" + program + "': " + row.reason + ".\n",
            logs[0].log.blocks.back().output);
  EXPECT_EQ("", logs[0].log.unparsed);
  EXPECT_EQ(JournalBefore(capture, program), ReadJournal(scratch.host_dir()));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnstartableTool,
    testing::Values(
        StartFailureCase{
            {"Missing"},
            "tvgconf",
            Remove,
            {},
            "No such file or directory",
            {"RunCommand(cmd_tvgconf)", "ConfigureBoards(test_cfg)", "RunGrabTest(tvgtest256)"}},
        StartFailureCase{
            {"InterpreterMissing"},
            "tvgconf",
            ScriptWithoutItsInterpreter,
            {},
            "No such file or directory; the file exists, its interpreter "
            "/nonexistent/sh does not",
            {"RunCommand(cmd_tvgconf)", "ConfigureBoards(test_cfg)", "RunGrabTest(tvgtest256)"}},
        StartFailureCase{
            {"WindowsLineEnds"},
            "grabconf",
            ScriptWithWindowsLineEnds,
            {},
            "No such file or directory; the file exists, its interpreter "
            "/bin/sh with a carriage return (a Windows line end) does not",
            {"RunCommand(cmd_grabconf)", "ConfigureBoards(test_cfg)", "RunGrabTest(tvgtest256)"}},
        StartFailureCase{
            {"NotExecutable"},
            "grabconf",
            TakeAwayExecution,
            {},
            "Permission denied",
            {"RunCommand(cmd_grabconf)", "ConfigureBoards(test_cfg)", "RunGrabTest(tvgtest256)"}},
        StartFailureCase{
            {"ADirectory"},
            "mkframes",
            ReplaceByDirectory,
            {},
            "Permission denied",
            {"RunCommand(cmd_mkframes)", "GenerateImages(test_cfg)", "RunGrabTest(tvgtest256)"}},
        StartFailureCase{{"TooFewDescriptors"},
                         "fwinfo",
                         LeaveAsIs,
                         kNineDescriptors,
                         "Too many open files",
                         {"RunCommand(cmd_fwinfo_s5)", "DocumentDevices(str_tvg_unit)"}}),
    CaseName());

}  // namespace
}  // namespace e2e
