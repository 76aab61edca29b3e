// Two runs at once on one board pair: the second, in a scratch directory of
// its own but meeting the first's lock, fails each test's set-up at once and
// names the first run; the first passes. The lock directory is a shared
// /run/lock, or, where /run/lock is missing, the real /tmp. A lock file that
// is a FIFO is named as not a regular file.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "case_name.h"
#include "expected_texts.h"
#include "journal_reader.h"
#include "log_checks.h"
#include "scenario.h"
#include "tree_files.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct LockDirectoryCase : NamedCase {
  bool shared;  // a directory of the scratch tree on /run/lock; else no /run/lock
};

// Removes the lock file a run left in the real /tmp.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::string path) : path_(std::move(path)) {}
  ~RemovedAtEnd() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  RemovedAtEnd(const RemovedAtEnd &) = delete;
  RemovedAtEnd &operator=(const RemovedAtEnd &) = delete;

 private:
  std::string path_;
};

class TwoRunsOnOnePair : public Scenario, public testing::WithParamInterface<LockDirectoryCase> {
 protected:
  // In /tmp the lock file is the host's: units no other run uses.
  Units PairUnits() const {
    if (GetParam().shared) {
      return Units{};
    }
    return Units{std::to_string(1000000 + getpid()), std::to_string(2000000 + getpid())};
  }

  std::string HostDescription(const Units &units) const {
    return "board r7 " + units.r7 + " 7300412 3.2.0\nboard tvg " + units.tvg +
           " 6900917 2.5.1\nwire " + units.tvg + " " + units.r7 + "\n";
  }

  RunSettings LockSettings() const {
    RunSettings settings;
    if (!GetParam().shared) {
      settings.run_lock = HiddenRunLock();
      return settings;
    }
    const std::string shared = scratch.root() + "/locks";
    std::filesystem::create_directory(shared);
    chmod(shared.c_str(), 01777);
    settings.run_lock = SharedRunLock(shared);
    return settings;
  }
};

TEST_P(TwoRunsOnOnePair, SecondFailsAtOnceNamingTheFirst) {
  const Units units = PairUnits();
  const std::string lock_file = std::string(GetParam().shared ? "/run/lock" : "/tmp") +
                                "/integ_test_zutvg_to_zur7-169." + units.tvg + "-163." + units.r7 +
                                ".lock";
  std::optional<RemovedAtEnd> removed;
  if (!GetParam().shared) {
    removed.emplace(lock_file);
  }
  const ScratchRun second_scratch;
  scratch.DescribeHost(HostDescription(units));
  second_scratch.DescribeHost(HostDescription(units));
  const RunSettings settings = LockSettings();

  const std::unique_ptr<StartedProgram> first = StartProgram(settings);
  const pid_t first_pid = first->pid();
  // The lock is taken in set-up, before the first tool is announced.
  ASSERT_TRUE(RunLogShows("\nRunning: ./fwinfo "));
  const Outcome second = RunProgramIn(second_scratch, settings);
  const ProgramEnd first_end = Finish(*first);

  EXPECT_EQ(1, second.child.status) << second.child.out << second.child.err;
  ASSERT_THAT(second.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  for (const TestVerdict &test : second.report.tests) {
    EXPECT_THAT(test.failures, ElementsAre(PairInUse(units, first_pid, lock_file)))
        << test.full_name;
  }
  EXPECT_THAT(ReadJournal(second_scratch.host_dir()), IsEmpty()) << "the second run ran a tool";
  const std::vector<RunLogFile> second_logs = RunLogsIn(second_scratch.run_dir());
  EXPECT_EQ(2u, second_logs.size());
  for (const RunLogFile &log : second_logs) {
    ExpectOnlyCurrentDirectory(log, second_scratch.run_dir());
  }
  EXPECT_THAT(TreeEntries(second_scratch.temp_location()), IsEmpty());

  EXPECT_EQ("exit 0", first_end.how) << first_end.out << first_end.err;
  ExpectBothTestsPassed(Report(first_end), RunLogs(), scratch, units);
}

// A FIFO where the lock file should be: every set-up fails at once and says
// what the file is, and no tool runs.
TEST_F(Scenario, LockFileThatIsAFifoIsNamedAsNotARegularFile) {
  const std::string locks = scratch.root() + "/locks";
  std::filesystem::create_directory(locks);
  const std::string lock_file = "/run/lock/integ_test_zutvg_to_zur7-169.1-163.0.lock";
  ASSERT_EQ(0, mkfifo((locks + "/integ_test_zutvg_to_zur7-169.1-163.0.lock").c_str(), 0666));
  RunSettings settings;
  settings.run_lock = SharedRunLock(locks);
  const Outcome outcome = RunProgram(settings);

  EXPECT_EQ(1, outcome.child.status) << outcome.child.out << outcome.child.err;
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  for (const TestVerdict &test : outcome.report.tests) {
    EXPECT_THAT(test.failures,
                ElementsAre("Value of: lock.held\n  Actual: false\nExpected: true\nCould not "
                            "lock the board pair TVG (type 169) unit 1 and R7 (type 163) unit 0: " +
                            lock_file + " is not a regular file."))
        << test.full_name;
  }
  EXPECT_THAT(ReadJournal(scratch.host_dir()), IsEmpty());
  for (const RunLogFile &log : RunLogs()) {
    ExpectOnlyCurrentDirectory(log, scratch.run_dir());
  }
}

INSTANTIATE_TEST_SUITE_P(LockDirectories, TwoRunsOnOnePair,
                         testing::Values(LockDirectoryCase{{"SharedRunLock"}, true},
                                         LockDirectoryCase{{"NoRunLockSoTmp"}, false}),
                         CaseName());

}  // namespace
}  // namespace e2e
