// A step of a capture test fails: the failure texts, how far the run log
// and the journal get, and that the other test is not affected.
#include <gmock/gmock.h>

#include "case_name.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class CaptureFailure : public Scenario {
 protected:
  // Runs both tests with the faults, then reads the two logs, checks their
  // set-up lines and the exit status, and names the two captures.
  void Run(const std::string &fault, const std::vector<std::string> &arguments = {}) {
    RunSettings settings;
    settings.fault = fault;
    settings.arguments = arguments;
    outcome = RunProgram(settings);
    EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
    ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
    logs = RunLogs();
    ASSERT_EQ(2u, logs.size());
    for (const RunLogFile &log : logs) {
      ExpectSetUpLines(log, scratch.run_dir(), scratch.temp_location());
    }
    captures = {Capture(kTvgtest256, TempDirOf(logs[0])), Capture(kStdmono14, TempDirOf(logs[1]))};
  }

  const std::vector<std::string> &FailuresOf(size_t test) const {
    return outcome.report.tests[test].failures;
  }

  std::vector<std::string> Journal() const { return ReadJournal(scratch.host_dir()); }

  Outcome outcome;
  std::vector<RunLogFile> logs;
  std::vector<Capture> captures;
};

TEST_F(CaptureFailure, MissingCameraConfigurationFailsOnlyItsOwnTest) {
  scratch.RemoveFromRunDir("sensor_profiles/stdmono14.cfg");
  ASSERT_NO_FATAL_FAILURE(Run(""));
  EXPECT_THAT(FailuresOf(0), IsEmpty());
  EXPECT_THAT(
      FailuresOf(1),
      ElementsAre(MissingFile("stat(cfg.c_str(), &buffer)", "./sensor_profiles/stdmono14.cfg"),
                  NoNewFatalFailure("ConfigureBoards(test_cfg)"), RunGrabTestFailure(kStdmono14)));

  ExpectPassingLog(logs[0], captures[0], scratch.run_dir(), scratch.temp_location());
  EXPECT_THAT(Summaries(logs[1].log), ElementsAre(Finished(captures[1].mkframes())));
  EXPECT_EQ(Concatenated(PassingJournal(captures[0]), {captures[1].mkframes()}),
            PlayerBeforeCapture(Journal()));
}

// An empty --cfg_path= means the current directory, which holds no profile.
TEST_F(CaptureFailure, EmptyProfileDirectoryIsTheCurrentOne) {
  ASSERT_NO_FATAL_FAILURE(Run("", {"--cfg_path="}));
  for (size_t i = 0; i < 2; ++i) {
    const Capture &capture = captures[i];
    EXPECT_THAT(FailuresOf(i), ElementsAre(MissingFile("stat(cfg.c_str(), &buffer)",
                                                       "./" + capture.camera.cfg_file),
                                           NoNewFatalFailure("ConfigureBoards(test_cfg)"),
                                           RunGrabTestFailure(capture.camera)));
    EXPECT_THAT(Summaries(logs[i].log), ElementsAreArray(ImagesLog(capture)));
  }
}

TEST_F(CaptureFailure, ImageGeneratorWithoutListStopsBeforeTheBoards) {
  ASSERT_NO_FATAL_FAILURE(Run("mkframes:no-list"));
  std::vector<std::string> journal;
  for (size_t i = 0; i < 2; ++i) {
    const Capture &capture = captures[i];
    EXPECT_THAT(FailuresOf(i), ElementsAre(MissingFile("stat(imglist_path.c_str(), &buffer)",
                                                       capture.image_list()),
                                           NoNewFatalFailure("GenerateImages(test_cfg)"),
                                           RunGrabTestFailure(capture.camera)));
    EXPECT_THAT(Summaries(logs[i].log), ElementsAreArray(ImagesLog(capture)));
    journal = Concatenated(journal, Concatenated(IdentityRuns(capture), {capture.mkframes()}));
  }
  EXPECT_EQ(journal, Journal());
}

// The log holds the lines up to the offending one and no result line; the
// grabber is never configured. The console shows the line and the log.
TEST_F(CaptureFailure, FailureKeywordFromTheSimulatorConfiguration) {
  ASSERT_NO_FATAL_FAILURE(
      Run("tvgconf:stdout=lamp on;tvgconf:stdout=Warning: lamp aging;tvgconf:stdout=lamp ok"));
  std::vector<std::string> journal;
  for (size_t i = 0; i < 2; ++i) {
    const Capture &capture = captures[i];
    EXPECT_THAT(FailuresOf(i), ElementsAre(FailureCase("warn", "./tvgconf", "Warning: lamp aging"),
                                           NoNewFatalFailure("RunCommand(cmd_tvgconf)"),
                                           NoNewFatalFailure("ConfigureBoards(test_cfg)"),
                                           RunGrabTestFailure(capture.camera)));
    EXPECT_THAT(Summaries(logs[i].log),
                ElementsAreArray(Concatenated(ImagesLog(capture), {CutShort(capture.tvgconf())})));
    EXPECT_EQ("lamp on\nWarning: lamp aging\n", logs[i].log.blocks.back().output);
    EXPECT_EQ("", logs[i].log.unparsed);
    EXPECT_THAT(outcome.child.out,
                testing::HasSubstr("Failed\nPlain text translation: found failure case 'warn' in "
                                   "'./tvgconf' output.\nThe line: Warning: lamp aging\nRun log "
                                   "of this test: " +
                                   scratch.run_dir() + "/" + logs[i].name + "\n"));
    journal = Concatenated(
        journal, Concatenated(IdentityRuns(capture), {capture.mkframes(), capture.tvgconf()}));
  }
  EXPECT_EQ(journal, Journal());
}

// The two streams' chunks interleave in the log, so the warning on standard
// output is split there by a progress line on standard error; the tool's
// own line still fails the test, whatever the scheduling.
TEST_F(CaptureFailure, KeywordSplitByTheOtherStreamFailsTheTest) {
  scratch.WriteScript("tvgconf",
                      "#!/bin/sh\n"
                      "printf 'so it WA'; sleep 0.5; printf 'progress 50%%\\n' >&2; sleep 0.5\n"
                      "printf 'RNED: frame store not configured\\n'\n");
  ASSERT_NO_FATAL_FAILURE(Run(""));
  std::vector<std::string> journal;
  for (size_t i = 0; i < 2; ++i) {
    const Capture &capture = captures[i];
    EXPECT_THAT(FailuresOf(i),
                ElementsAre(Explicit("Plain text translation: found failure case 'warn' in "
                                     "'./tvgconf' output.\nIt is in a line of its standard "
                                     "output that its standard error split in two in the run "
                                     "log.\nThe line: so it WARNED: frame store not configured"),
                            NoNewFatalFailure("RunCommand(cmd_tvgconf)"),
                            NoNewFatalFailure("ConfigureBoards(test_cfg)"),
                            RunGrabTestFailure(capture.camera)));
    EXPECT_THAT(Summaries(logs[i].log),
                ElementsAreArray(Concatenated(ImagesLog(capture), {CutShort(capture.tvgconf())})));
    EXPECT_EQ(
        "so it WAprogress 50%\nRNED: frame store not configured\n"
        "Failure case 'warn' is in this line of the standard output of './tvgconf', split above "
        "by its standard error: so it WARNED: frame store not configured\n",
        logs[i].log.blocks.back().output);
    EXPECT_EQ("", logs[i].log.unparsed);
    journal = Concatenated(journal, Concatenated(IdentityRuns(capture), {capture.mkframes()}));
  }
  EXPECT_EQ(journal, Journal());
}

struct BadEndCase : NamedCase {
  const char *fault;
  int status;           // as the process library reports it
  const char *meaning;  // what the report says it means
};

class CaptureEndingBadly : public CaptureFailure, public testing::WithParamInterface<BadEndCase> {};

// The capture's failure ends the procedure; the player is stopped all the
// same (checked at tear-down of this test), so soon that it may not have
// written its journal line, and its block follows the capture's, saying so.
TEST_P(CaptureEndingBadly, FailsWithWhatTheStatusMeans) {
  const BadEndCase &row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Run(row.fault));
  std::vector<std::string> journal;
  for (size_t i = 0; i < 2; ++i) {
    const Capture &capture = captures[i];
    EXPECT_THAT(FailuresOf(i), ElementsAre(StatusFailure("./grab", row.status, row.meaning),
                                           NoNewFatalFailure("RunCommand(cmd_grab)"),
                                           RunGrabTestFailure(capture.camera)));
    EXPECT_THAT(Summaries(logs[i].log),
                ElementsAreArray(Concatenated(
                    ConfiguredLog(capture),
                    {Failed(capture.grab(), row.status), BackgroundCutShort(capture.tvgplay())})));
    EXPECT_THAT(PlayerOutput(logs[i]),
                testing::EndsWith("\n'./tvgplay' was stopped by the program.\n"));
    EXPECT_EQ("", logs[i].log.unparsed);
    journal = Concatenated(journal, PassingJournal(capture));
  }
  EXPECT_EQ(WithoutPlayer(journal), WithoutPlayer(Journal()));
}

// The deadline's meaning is the base self-tests' (with a short deadline).
INSTANTIATE_TEST_SUITE_P(
    Ends, CaptureEndingBadly,
    testing::Values(
        BadEndCase{{"ExitStatus"}, "grab:exit=3", 3, "ended with exit status 3"},
        BadEndCase{{"KilledBySignal"}, "grab:signal=9", 137, "was killed by signal 9 (SIGKILL)"}),
    CaseName());

// A board identity that cannot be read fails the first test before any
// capture; the second test still captures.
TEST_F(CaptureFailure, UnreadableBoardIdentity) {
  ASSERT_NO_FATAL_FAILURE(Run("fwinfo:exit=1"));
  EXPECT_THAT(FailuresOf(0), ElementsAre(ExitStatusFailure("./fwinfo", 1),
                                         NoNewFatalFailure("RunCommand(cmd_fwinfo_s5)"),
                                         NoNewFatalFailure("DocumentDevices(str_tvg_unit)")));
  EXPECT_THAT(FailuresOf(1), IsEmpty());

  EXPECT_THAT(Summaries(logs[0].log), ElementsAre(Failed(Fwinfo("1"), 1)));
  ExpectPassingLog(logs[1], captures[1], scratch.run_dir(), scratch.temp_location());
  EXPECT_EQ(Concatenated({Fwinfo("1")}, PassingJournal(captures[1])),
            PlayerBeforeCapture(Journal()));
}

}  // namespace
}  // namespace e2e
