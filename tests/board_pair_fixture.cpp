// Set-up and tear-down of the board-pair fixture: board discovery, the unit
// numbers, and the test's private temporary directory.
#include <tarq/vorn_boards.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "evidence/run_log_end_note.h"
#include "failure_keywords.h"
#include "integration_test_zutvg_zur7.h"
#include "pair/dead_run_cleanup.h"
#include "pair/pair_lock.h"
#include "pair/pair_tools_in_use.h"
#include "process/outside_call.h"
#include "process/run_interruption.h"
#include "run_options.h"

namespace {

constexpr vorn_board_info kEndRecord{0, 0, -1, 0, 0};

// Copies text into a fixed field, cut to fit and always terminated.
template <std::size_t N>
void CopyBounded(char (&field)[N], const std::string &text) {
  std::strncpy(field, text.c_str(), N - 1);
  field[N - 1] = '\0';
}

// Reports from many hosts are read elsewhere: the path is made absolute.
std::string RunLogPath(const std::string &directory, const std::string &base_name) {
  const std::filesystem::path path = directory + "/" + base_name + ".log";
  std::error_code unknown_directory;
  const std::filesystem::path absolute = std::filesystem::absolute(path, unknown_directory);
  return (unknown_directory ? path : absolute).lexically_normal().string();
}

std::string PairLockFailure(const BoardPair &pair, const PairLockResult &lock) {
  if (lock.not_regular_file) {
    return "Could not lock the board pair " + DescribePair(pair) + ": " + lock.path +
           " is not a regular file.";
  }
  if (lock.error != 0) {
    return "Could not lock the board pair " + DescribePair(pair) + ": " + lock.path + ": " +
           std::strerror(lock.error) + ".";
  }
  return "Board pair " + DescribePair(pair) + " is in use by another run (pid " +
         (lock.holder > 0 ? std::to_string(lock.holder) : std::string("unknown")) + "; lock file " +
         lock.path + ").";
}

const char kRunLogPrefix[] = "integ_test_zutvg_to_zur7";

std::string NotStoppedList(const std::vector<std::string> &not_stopped) {
  std::string list;
  for (const std::string &process : not_stopped) {
    list += "\n  " + process;
  }
  return list;
}

// What earlier runs left on a pair newly taken is judged before this run's
// first tool, and said between the set-up lines of the log. The lock is kept
// only when nothing of a dead run is left that this run may not stop: the
// pair is never used beside it, and the next test looks again.
void CleanUpAfterDeadRuns(std::FILE *logfile, const BoardPair &pair, const PairUnitTexts &units,
                          const PairLockResult &lock) {
  DirectoryChecks checks;
  checks.temp_root = testing::TempDir();
  checks.run_log_prefix = kRunLogPrefix;
  checks.live_runs_directories = LiveRunsDirectories(ReadTrustedRecordsIn(LockDirectory()));
  const DeadRunCleanUp cleanup = CleanUpAfterDeadRuns(lock.records, checks);
  std::vector<std::string> lines = cleanup.lines;
  for (const std::string &line : NamePairToolsInUse(units, cleanup.named)) {
    lines.push_back(line);
  }
  std::string summary;
  for (const std::string &line : lines) {
    summary += line + "\n";
  }
  if (!summary.empty()) {
    if (logfile != nullptr) {
      std::fputs(summary.c_str(), logfile);
    }
    testing::Test::RecordProperty("dead_run_cleanup", summary.substr(0, summary.size() - 1));
  }
  if (cleanup.not_stopped.empty()) {
    KeepBoardPair(lock.path);
  } else {
    LetGoOfBoardPair(lock.path);
  }
  ASSERT_TRUE(cleanup.not_stopped.empty())
      << "Board pair " << DescribePair(pair)
      << " is still driven by processes that a run that ended without cleaning up left, which "
         "could not be stopped:"
      << NotStoppedList(cleanup.not_stopped);
}

}  // namespace

TVGR7IntegrationTests::TVGR7IntegrationTests() : IntegrationTestsBase(FailureKeywords()) {}

void TVGR7IntegrationTests::SetUp() {
  if (InterruptSignal() != 0) {
    GTEST_SKIP() << "Not run: " << InterruptionText() << " before this test started.";
  }
  // Reset here as well as at construction, so that every set-up starts from
  // "not found", whoever calls it and however often.
  tvg_unit = -1;
  r7_unit = -1;
  str_tvg_unit.clear();
  str_r7_unit.clear();
  logfile_prefix.clear();

  // A log that cannot be opened is recorded as a failure; the boards and the
  // directory are still looked at, so the report shows every problem at once.
  const std::string log_directory = DirectoryOrCurrent(logfile_path);
  OpenLogFile(kRunLogPrefix, log_directory, &logfile_prefix);
  WriteRunEndNotesInto(logfile);
  if (logfile != nullptr) {
    RecordProperty("run_log", RunLogPath(log_directory, logfile_prefix));
  }

  int32_t board_count = 0;
  const vorn_board_info *boards = nullptr;
  {
    const OutsideCall blocking("the board library");
    boards = vorn_detect_boards(UINT32_MAX, &board_count, 0);
  }
  // The maker's library is not ours: a null list must fail set-up, not crash.
  const bool no_list = boards == nullptr;
  if (no_list) {
    boards = &kEndRecord;
  }
  ASSERT_NE(-1, boards[0].id) << "No boards detected.\n"
                              << (no_list ? "The board library returned no list." : "");
  for (const vorn_board_info *board = boards; board->id != -1; ++board) {
    if (board->type == VORN_BOARD_TYPE_R7) {
      r7_unit = board->id;
      str_r7_unit = std::to_string(r7_unit);
    }
    if (board->type == VORN_BOARD_TYPE_TVG) {
      tvg_unit = board->id;
      str_tvg_unit = std::to_string(tvg_unit);
    }
  }
  if (tvg_unit != -1) {
    RecordProperty("tvg_unit", str_tvg_unit);
  }
  if (r7_unit != -1) {
    RecordProperty("r7_unit", str_r7_unit);
  }
  ASSERT_NE(-1, tvg_unit);
  ASSERT_NE(-1, r7_unit);

  const BoardPair pair = {VORN_BOARD_TYPE_TVG, tvg_unit, VORN_BOARD_TYPE_R7, r7_unit};
  const PairLockResult lock = HoldBoardPair(pair);
  ASSERT_TRUE(lock.held) << PairLockFailure(pair, lock);
  if (lock.newly_taken) {
    ASSERT_NO_FATAL_FAILURE(CleanUpAfterDeadRuns(logfile, pair, {str_tvg_unit, str_r7_unit}, lock));
  }

  // Cut to fit, the path would name another directory, against whose
  // profiles a run could pass.
  const std::string cfg_dir = DirectoryOrCurrent(cfg_path);
  ASSERT_LT(cfg_dir.size(), sizeof(cfgdir_path))
      << "Configuration directory path " << cfg_dir << " is longer than " << sizeof(cfgdir_path) - 1
      << " characters.";
  CopyBounded(cfgdir_path, cfg_dir);
  ASSERT_NO_FATAL_FAILURE(CreateTempDir());
}

void TVGR7IntegrationTests::CreateTempDir() {
  const std::string temp_dir = testing::TempDir() + logfile_prefix;
  // Tear-down removes tempdir_path: a path cut to fit it would name another
  // directory, so a path that does not fit is never created.
  ASSERT_LT(temp_dir.size(), sizeof(tempdir_path))
      << "Temporary directory path " << temp_dir << " is longer than " << sizeof(tempdir_path) - 1
      << " characters.";
  // Keeps mkdir's errno for the message: building the failure report may
  // change errno before the message is streamed. The report quotes the call
  // as written, the doubled 0200 and 0100 included: keep it so.
  int mkdir_errno = 0;
  const auto mkdir = [&mkdir_errno](const char *path, mode_t mode) {
    const int result = ::mkdir(path, mode);
    mkdir_errno = errno;
    return result;
  };
  ASSERT_EQ(0, mkdir(temp_dir.c_str(), 0100 | 0200 | 0400 | 0200 | 0100))
      << "Could not create the temporary directory " << temp_dir << ": "
      << std::strerror(mkdir_errno) << ".";
  CopyBounded(tempdir_path, temp_dir);
  SetAbandonedDirectory(tempdir_path);
  RecordTemporaryDirectory(tempdir_path);
  if (logfile != nullptr) {
    std::fprintf(logfile, "Temporary Directory: %s\n", tempdir_path);
  }
}

int remove_callback(const char *fpath, const struct stat *, int, struct FTW *) noexcept {
  const int rv = std::remove(fpath);
  const int remove_errno = errno;
  EXPECT_EQ(0, rv) << "Failed to remove " << fpath << ": " << std::strerror(remove_errno) << "\n";
  return rv;
}

void TVGR7IntegrationTests::TearDown() {
  if (tempdir_path[0] != '\0') {
    EXPECT_EQ(0, nftw(tempdir_path, remove_callback, 20, FTW_DEPTH | FTW_PHYS))
        << "WARNING - unable to remove temporary directory.";
    SetAbandonedDirectory("");
    RecordTemporaryDirectory("");
  }
  WriteRunEndNotesInto(nullptr);
  IntegrationTestsBase::TearDown();
}
