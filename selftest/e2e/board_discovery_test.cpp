// Which boards set-up finds: hosts without one of the two boards, a host
// with two grabbers, and which board library the program loads.
#include <gmock/gmock.h>

#include "case_name.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kNoBoardsFailure =
    NotEqual("-1", "boards[0].id", "-1 vs -1") + "\nNo boards detected.\n";

class BoardDiscovery : public Scenario {
 protected:
  // Both tests fail in set-up with this one failure; no tool runs and each
  // log holds the current directory alone.
  void ExpectSetUpFailedBeforeTempDir(const Outcome &outcome, const std::string &failure) {
    EXPECT_EQ(1, outcome.child.status) << outcome.child.out;
    EXPECT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
    for (const TestVerdict &test : outcome.report.tests) {
      EXPECT_THAT(test.failures, ElementsAre(failure)) << test.full_name;
    }
    const std::vector<RunLogFile> logs = RunLogs();
    EXPECT_EQ(2u, logs.size());
    for (const RunLogFile &log : logs) {
      ExpectOnlyCurrentDirectory(log, scratch.run_dir());
    }
    EXPECT_THAT(ReadJournal(scratch.host_dir()), IsEmpty());
  }
};

struct MissingBoardCase : NamedCase {
  const char *host_conf;
  std::string failure;
};

class MissingBoard : public BoardDiscovery, public testing::WithParamInterface<MissingBoardCase> {};

TEST_P(MissingBoard, FailsSetUpWithoutTemporaryDirectory) {
  scratch.DescribeHost(GetParam().host_conf);
  ExpectSetUpFailedBeforeTempDir(RunProgram(), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, MissingBoard,
    testing::Values(MissingBoardCase{{"NoBoards"}, "# an empty host\n", kNoBoardsFailure},
                    MissingBoardCase{{"NoSimulator"},
                                     "board r7 0 7300412 3.2.0\nboard 77 1 5 1.0\n",
                                     NotEqual("-1", "tvg_unit", "-1 vs -1")},
                    MissingBoardCase{{"NoGrabber"},
                                     "board tvg 1 6900917 2.5.1\n",
                                     NotEqual("-1", "r7_unit", "-1 vs -1")}),
    CaseName());

TEST_F(BoardDiscovery, TheLaterOfTwoGrabbersIsUsed) {
  scratch.DescribeHost(
      "board r7 0 7300412 3.2.0\nboard tvg 1 6900917 2.5.1\nboard r7 2 7300555 3.2.0\n"
      "wire 1 2\n");
  RunSettings settings;
  settings.arguments = {"--gtest_filter=*grab_tvgtest256"};
  const Outcome outcome = RunProgram(settings);
  EXPECT_EQ(0, outcome.child.status) << outcome.child.out;

  const std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  Capture only{kTvgtest256, TempDirOf(logs[0])};
  only.units.r7 = "2";
  ExpectPassingLog(logs[0], only, scratch.run_dir(), scratch.temp_location());
  EXPECT_EQ(PassingJournal(only), PlayerBeforeCapture(ReadJournal(scratch.host_dir())));
}

// The program looks for the board library beside itself first: a library
// there that lists no board is the one it gets.
TEST_F(BoardDiscovery, TheLibraryBesideTheProgramIsLoaded) {
  scratch.ReplaceBoardLibrary(std::string(NO_BOARDS_LIBRARY_DIR) + "/" + BOARD_LIBRARY_NAME);
  ExpectSetUpFailedBeforeTempDir(RunProgram(), kNoBoardsFailure);
}

// A library that hands back no list at all fails set-up like an empty one,
// instead of crashing the program.
TEST_F(BoardDiscovery, NoListFromTheLibraryIsNoBoards) {
  scratch.ReplaceBoardLibrary(std::string(NO_BOARDS_LIBRARY_DIR) + "/" + BOARD_LIBRARY_NAME);
  RunSettings settings;
  settings.environment = {"STANDIN_BOARD_LIST=null"};
  ExpectSetUpFailedBeforeTempDir(RunProgram(settings),
                                 kNoBoardsFailure + "The board library returned no list.");
}

// ... and before the library search path, which would otherwise win.
TEST_F(BoardDiscovery, TheLibrarySearchPathDoesNotOverrideTheCopyBeside) {
  RunSettings settings;
  settings.arguments = {"--gtest_filter=*grab_stdmono14"};
  settings.environment = {std::string("LD_LIBRARY_PATH=") + NO_BOARDS_LIBRARY_DIR};
  const Outcome outcome = RunProgram(settings);
  EXPECT_EQ(0, outcome.child.status) << outcome.child.out;
  EXPECT_THAT(outcome.report.ran_names(), ElementsAre(kSecondTest));
  const std::vector<RunLogFile> logs = RunLogs();
  ASSERT_EQ(1u, logs.size());
  ExpectPassingLog(logs[0], Capture{kStdmono14, TempDirOf(logs[0])}, scratch.run_dir(),
                   scratch.temp_location());
}

}  // namespace
}  // namespace e2e
