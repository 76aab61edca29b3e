// A step of a capture test fails: the failure texts, how far the run log
// and the journal get, and that the other test is not affected.
#include <gmock/gmock.h>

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
  Outcome RunWithFault(const std::string &fault) {
    RunSettings settings;
    settings.fault = fault;
    return RunProgram(settings);
  }

  static std::vector<std::string> Concatenated(std::vector<std::string> first,
                                               const std::vector<std::string> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }

  // Both tests ran and failed the same way; failures gives the texts for a
  // test's camera.
  void ExpectBothFailed(const Outcome &outcome,
                        std::vector<std::string> (*failures)(const Camera &)) {
    EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
    ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
    EXPECT_THAT(outcome.report.tests[0].failures, ElementsAreArray(failures(kTvgtest256)));
    EXPECT_THAT(outcome.report.tests[1].failures, ElementsAreArray(failures(kStdmono14)));
  }

  // The two logs, each checked for its set-up lines.
  std::vector<RunLogFile> CheckedLogs() const {
    std::vector<RunLogFile> logs = RunLogs();
    EXPECT_EQ(2u, logs.size());
    for (const RunLogFile &log : logs)
      ExpectSetUpLines(log, scratch.run_dir(), scratch.temp_location());
    return logs;
  }
};

std::vector<std::string> IdentityBlocks() { return {Finished(Fwinfo("1")), Finished(Fwinfo("0"))}; }
std::vector<std::string> IdentityRuns() { return {Fwinfo("1"), Fwinfo("0")}; }

TEST_F(CaptureFailure, MissingCameraConfigurationFailsOnlyItsOwnTest) {
  scratch.RemoveFromRunDir("sensor_profiles/stdmono14.cfg");
  const Outcome outcome = RunProgram();
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  EXPECT_THAT(outcome.report.tests[0].failures, IsEmpty());
  EXPECT_THAT(outcome.report.tests[1].failures,
              ElementsAre(MissingFile("stat(cfg.c_str(), &buffer)",
                                      "./sensor_profiles/stdmono14.cfg"),
                          NoNewFatalFailure("ConfigureBoards(test_cfg)"),
                          RunGrabTestFailure(kStdmono14)));

  const std::vector<RunLogFile> logs = CheckedLogs();
  ASSERT_EQ(2u, logs.size());
  const Capture first{kTvgtest256, TempDirOf(logs[0])};
  const Capture second{kStdmono14, TempDirOf(logs[1])};
  ExpectPassingLog(logs[0], first, scratch.run_dir(), scratch.temp_location());
  EXPECT_THAT(Summaries(logs[1].log), ElementsAre(Finished(second.mkframes())));
  EXPECT_EQ(Concatenated(PassingJournal(first), {second.mkframes()}),
            PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
}

TEST_F(CaptureFailure, ImageGeneratorWithoutListStopsBeforeTheBoards) {
  const Outcome outcome = RunWithFault("mkframes:no-list");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));

  const std::vector<RunLogFile> logs = CheckedLogs();
  ASSERT_EQ(2u, logs.size());
  const Capture first{kTvgtest256, TempDirOf(logs[0])};
  const Capture second{kStdmono14, TempDirOf(logs[1])};
  const Capture *captures[] = {&first, &second};
  for (size_t i = 0; i < 2; ++i)
    EXPECT_THAT(outcome.report.tests[i].failures,
                ElementsAre(MissingFile("stat(imglist_path.c_str(), &buffer)",
                                        captures[i]->image_list()),
                            NoNewFatalFailure("GenerateImages(test_cfg)"),
                            RunGrabTestFailure(captures[i]->camera)));
  EXPECT_THAT(Summaries(logs[0].log),
              ElementsAreArray(Concatenated(IdentityBlocks(), {Finished(first.mkframes())})));
  EXPECT_THAT(Summaries(logs[1].log), ElementsAre(Finished(second.mkframes())));
  EXPECT_EQ(Concatenated(IdentityRuns(), {first.mkframes(), second.mkframes()}),
            ReadJournal(scratch.host_dir()));
}

std::vector<std::string> KeywordFailures(const Camera &camera) {
  return {FailureCase("warn", "./tvgconf"), NoNewFatalFailure("RunCommand(cmd_tvgconf)"),
          NoNewFatalFailure("ConfigureBoards(test_cfg)"), RunGrabTestFailure(camera)};
}

// The log holds the lines up to the offending one and no result line; the
// grabber is never configured.
TEST_F(CaptureFailure, FailureKeywordFromTheSimulatorConfiguration) {
  const Outcome outcome = RunWithFault(
      "tvgconf:stdout=lamp on;tvgconf:stdout=Warning: lamp aging;tvgconf:stdout=lamp ok");
  ExpectBothFailed(outcome, KeywordFailures);

  const std::vector<RunLogFile> logs = CheckedLogs();
  ASSERT_EQ(2u, logs.size());
  const Capture first{kTvgtest256, TempDirOf(logs[0])};
  const Capture second{kStdmono14, TempDirOf(logs[1])};
  EXPECT_THAT(Summaries(logs[0].log),
              ElementsAreArray(Concatenated(IdentityBlocks(), {Finished(first.mkframes()),
                                                              CutShort(first.tvgconf())})));
  EXPECT_THAT(Summaries(logs[1].log),
              ElementsAre(Finished(second.mkframes()), CutShort(second.tvgconf())));
  for (const RunLogFile &log : logs) {
    EXPECT_EQ("lamp on\nWarning: lamp aging\n", log.log.blocks.back().output) << log.name;
    EXPECT_EQ("", log.log.unparsed) << log.name;
  }
  EXPECT_EQ(Concatenated(IdentityRuns(), {first.mkframes(), first.tvgconf(), second.mkframes(),
                                          second.tvgconf()}),
            ReadJournal(scratch.host_dir()));
}

std::vector<std::string> CaptureStatusFailures(const Camera &camera) {
  return {ExitStatusFailure("./grab", 3), NoNewFatalFailure("RunCommand(cmd_grab)"),
          RunGrabTestFailure(camera)};
}

// The capture's failure ends the test before the player's announcement;
// the player is stopped all the same (checked at tear-down of this test),
// so soon that it may not have written its journal line.
TEST_F(CaptureFailure, CaptureExitingNonZero) {
  const Outcome outcome = RunWithFault("grab:exit=3");
  ExpectBothFailed(outcome, CaptureStatusFailures);

  const std::vector<RunLogFile> logs = CheckedLogs();
  ASSERT_EQ(2u, logs.size());
  const Capture first{kTvgtest256, TempDirOf(logs[0])};
  const Capture second{kStdmono14, TempDirOf(logs[1])};
  EXPECT_THAT(Summaries(logs[0].log),
              ElementsAreArray(Concatenated(
                  IdentityBlocks(), {Finished(first.mkframes()), Finished(first.tvgconf()),
                                     Finished(first.grabconf()), Failed(first.grab(), 3)})));
  EXPECT_THAT(Summaries(logs[1].log),
              ElementsAre(Finished(second.mkframes()), Finished(second.tvgconf()),
                          Finished(second.grabconf()), Failed(second.grab(), 3)));
  EXPECT_EQ(WithoutPlayer(Concatenated(PassingJournal(first), PassingJournal(second))),
            WithoutPlayer(ReadJournal(scratch.host_dir())));
}

// A board identity that cannot be read fails the first test before any
// capture; the second test still captures.
TEST_F(CaptureFailure, UnreadableBoardIdentity) {
  const Outcome outcome = RunWithFault("fwinfo:exit=1");
  EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  EXPECT_THAT(outcome.report.tests[0].failures,
              ElementsAre(ExitStatusFailure("./fwinfo", 1),
                          NoNewFatalFailure("RunCommand(cmd_fwinfo_s5)"),
                          NoNewFatalFailure("DocumentDevices(str_tvg_unit)")));
  EXPECT_THAT(outcome.report.tests[1].failures, IsEmpty());

  const std::vector<RunLogFile> logs = CheckedLogs();
  ASSERT_EQ(2u, logs.size());
  const Capture second{kStdmono14, TempDirOf(logs[1])};
  EXPECT_THAT(Summaries(logs[0].log), ElementsAre(Failed(Fwinfo("1"), 1)));
  ExpectPassingLog(logs[1], second, scratch.run_dir(), scratch.temp_location());
  EXPECT_EQ(Concatenated({Fwinfo("1")}, PassingJournal(second)),
            PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
}

}  // namespace
}  // namespace e2e
