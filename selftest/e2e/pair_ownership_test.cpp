// A run stops or removes only what it can prove a dead run of its own user
// left. A board tool that is using the pair but that no dead run started
// (run by hand, by another user, by another live run of the program) is
// named and left alone; a live run's record is never acted on; and a record
// that anybody else could have written, or that names what is not that
// run's, stops and removes nothing, each refusal said. In every case the
// run's verdict is what the boards give.
#include <gmock/gmock.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "case_name.h"
#include "condition_wait.h"
#include "expected_texts.h"
#include "hand_run_tool.h"
#include "log_checks.h"
#include "process_listing.h"
#include "process_scan.h"
#include "scenario.h"
#include "tree_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uid_t kOtherUser = 4242;
// Without root each run's private /run/lock is a user namespace of its own,
// from which the program cannot read the working directory or environment
// of a process outside it: it rightly names and takes nothing it cannot read.
const char kNamespaceSkip[] =
    "without root the program's private lock namespace cannot read processes outside it";
const char kLockName[] = "integ_test_zutvg_to_zur7-169.1-163.0.lock";
const char kRunLockDir[] = "/run/lock";

std::string UserNameOf(uid_t uid) {
  const passwd *entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

unsigned long long StartTicksOf(pid_t pid) {
  const std::string stat = ReadProcText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int index = 3; index < 22; ++index) {
    fields >> field;
  }
  unsigned long long ticks = 0;
  fields >> ticks;
  return ticks;
}

std::string BootId() {
  std::string id = ReadFile("/proc/sys/kernel/random/boot_id");
  id.pop_back();
  return id;
}

std::string LeftAlone(pid_t pid, const std::string &who) {
  return "Process " + std::to_string(pid) + " (" + CommandLineOf(pid) + ") is using the pair and " +
         who + "; it was left alone.";
}

// The first test's log says what it found between its set-up lines, and the
// report's property says the same; the second test's says nothing; and
// both logs are a passing run's.
void ExpectPassingRunSaying(const Outcome &outcome, std::vector<RunLogFile> logs,
                            const ScratchRun &scratch, const std::vector<std::string> &said) {
  EXPECT_EQ(0, outcome.child.status) << outcome.child.out << outcome.child.err;
  ASSERT_EQ(2u, logs.size());
  EXPECT_EQ(said, TakeSetUpNotes(logs[0], scratch.run_dir()));
  EXPECT_THAT(TakeSetUpNotes(logs[1], scratch.run_dir()), IsEmpty());
  ASSERT_THAT(outcome.report.ran_names(), ElementsAre(kFirstTest, kSecondTest));
  std::string property;
  for (const std::string &line : said) {
    property += (property.empty() ? "" : "\n") + line;
  }
  EXPECT_EQ(property, outcome.report.tests[0].properties.at("dead_run_cleanup"));
  EXPECT_EQ(0u, outcome.report.tests[1].properties.count("dead_run_cleanup"));
  ExpectBothTestsPassedByTheirLogs(outcome.report, logs, scratch);
}

struct HandRunCase : NamedCase {
  std::vector<std::string> argv;
  std::string tool;
  bool other_user;
};

class PairToolInUse : public Scenario, public testing::WithParamInterface<HandRunCase> {};

TEST_P(PairToolInUse, IsNamedAndLeftAlone) {
  const HandRunCase &row = GetParam();
  if (geteuid() != 0) {
    GTEST_SKIP() << kNamespaceSkip;
  }
  if (row.other_user) {
    GiveTree(scratch.root(), kOtherUser);
  }
  const HandRunTool hand_run(scratch, row.argv, row.tool,
                             row.other_user ? AsUser(kOtherUser) : std::vector<std::string>{});
  const pid_t tool = hand_run.ToolPid();
  ASSERT_NE(0, tool);
  const std::string command_line = CommandLineOf(tool);
  const Outcome outcome = RunProgram();
  ExpectPassingRunSaying(outcome, RunLogs(), scratch,
                         {LeftAlone(tool, "was not started by a run of this program")});
  EXPECT_EQ(command_line, CommandLineOf(tool)) << "the hand-run tool was stopped";
}

INSTANTIATE_TEST_SUITE_P(
    HandRun, PairToolInUse,
    testing::Values(
        HandRunCase{{"OwnCapture"}, {"./grab", "-u", "0", "-N", "4", "-l", "201"}, "grab", false},
        HandRunCase{{"OtherUsersPlayer"},
                    {"./tvgplay", "-u", "1", "-l", "0", "-i", "/nonexistent/imagelist.txt"},
                    "tvgplay",
                    true},
        HandRunCase{{"UnderEnv"}, {"env", "./fwinfo", "-u", "1"}, "fwinfo", false},
        HandRunCase{
            {"UnderShell"},
            {"sh", "-c", "./tvgconf -u 1 -f ./sensor_profiles/tvgtest256.cfg -F 85 -s; true"},
            "tvgconf",
            false}),
    CaseName());

// Another run of the program from the same tool directory, under a lock
// directory of its own, is configuring the simulator when a second run
// sets up: the second names that run's tool, leaves it alone, and fails
// only as its own tools make it fail.
class LiveRunBeside : public Scenario {
 protected:
  // The second run: only the first test, whose first tool fails at once.
  static RunSettings SecondRun(RunSettings settings) {
    settings.arguments = {std::string("--gtest_filter=") + kFirstTest};
    settings.fault = "fwinfo:exit=1";
    return settings;
  }

  std::unique_ptr<StartedProgram> StartFirstRun(RunSettings settings) {
    settings.fault = "tvgconf:hang";
    std::unique_ptr<StartedProgram> first = StartProgram(settings);
    EXPECT_TRUE(ToolRuns("tvgconf")) << "the first run never configured the simulator";
    for (const ProcessSeen &process : ProcessesRunningFrom(scratch.run_dir())) {
      if (process.executable == scratch.run_dir() + "/tvgconf") {
        first_tool_ = process.pid;
      }
    }
    return first;
  }

  // The second run's log, told from the first's by the notes its set-up made.
  std::vector<std::string> SecondRunsNotes() {
    for (RunLogFile &log : RunLogs()) {
      const std::vector<std::string> notes = TakeSetUpNotes(log, scratch.run_dir());
      if (!notes.empty()) {
        return notes;
      }
    }
    return {};
  }

  // The first run is stopped now: it fails as an interrupted run does, its
  // tool having run until then.
  void ExpectFirstRunInterruptedOnly(StartedProgram &first) {
    EXPECT_EQ("./tvgconf -u 1 -f ./sensor_profiles/tvgtest256.cfg -F 85 -s ",
              CommandLineOf(first_tool_) + " ")
        << "the second run stopped the first run's tool";
    first.Signal(SIGTERM);
    const ProgramEnd end = Finish(first);
    EXPECT_EQ("signal 15", end.how) << end.out << end.err;
    const GtestReport report = Report(end);
    ASSERT_FALSE(report.tests.empty());
    ASSERT_FALSE(report.tests[0].failures.empty());
    EXPECT_EQ(Explicit(Interruption(SIGTERM) + " while ./tvgconf was running."),
              report.tests[0].failures[0]);
    for (const RunLogFile &log : RunLogs()) {
      AllowRemovalOf(TempDirOf(log));
    }
  }

  pid_t first_tool_ = 0;
};

TEST_F(LiveRunBeside, UnderAnotherLockDirectoryKeepsItsTools) {
  if (geteuid() != 0) {
    GTEST_SKIP() << kNamespaceSkip;
  }
  const std::unique_ptr<StartedProgram> first = StartFirstRun({});
  ASSERT_NE(0, first_tool_);
  const Outcome second = RunProgram(SecondRun({}));
  EXPECT_EQ(1, second.child.status) << second.child.out << second.child.err;
  EXPECT_THAT(SecondRunsNotes(),
              ElementsAre(LeftAlone(
                  first_tool_, "was started by another run of this program (pid " +
                                   std::to_string(first->pid()) + "), which is still running")));
  ExpectFirstRunInterruptedOnly(*first);
}

// A run of a user who does not own the pair's lock file keeps its record in
// a file of its own; a lock file replaced meanwhile lets a second run of
// that user take the pair while the first still runs. The second finds the
// first's record, sees that its run still runs, and touches nothing of it.
TEST_F(LiveRunBeside, WhoseLockFileWasReplacedKeepsItsToolsAndRecord) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs of another user's need root";
  }
  const std::string locks = scratch.root() + "/locks";
  fs::create_directory(locks);
  GiveTree(scratch.root(), kOtherUser);
  { std::ofstream root_lock_file(locks + "/" + kLockName); }
  fs::permissions(locks + "/" + kLockName, fs::perms(0644));
  RunSettings as_other;
  as_other.run_lock = SharedRunLock(locks);
  as_other.inside = AsUser(kOtherUser);
  const std::unique_ptr<StartedProgram> first = StartFirstRun(as_other);
  ASSERT_NE(0, first_tool_);
  const std::string record = "integ_test_zutvg_to_zur7-169.1-163.0.uid4242.record";
  const std::string first_record = ReadFile(locks + "/" + record);
  ASSERT_NE("", first_record);
  fs::remove(locks + "/" + kLockName);

  const Outcome second = RunProgram(SecondRun(as_other));
  EXPECT_EQ(1, second.child.status) << second.child.out << second.child.err;
  const std::string first_pid = std::to_string(first->pid());
  EXPECT_THAT(
      SecondRunsNotes(),
      ElementsAre("The record " + std::string(kRunLockDir) + "/" + record +
                      " is of a run that is still running (pid " + first_pid +
                      "): nothing it names was stopped or removed.",
                  LeftAlone(first_tool_, "was started by another run of this program (pid " +
                                             first_pid + "), which is still running")));
  EXPECT_EQ(first_record, ReadFile(locks + "/" + record)) << "the live run's record was changed";
  ExpectFirstRunInterruptedOnly(*first);
}

// A lock file that is a second name of another file (a hard link planted in
// the shared directory): the run locks it but never writes its record
// through it, and keeps its record in its own file instead.
using PlantedLockFile = Scenario;

TEST_F(PlantedLockFile, ThatIsAHardLinkIsNeverWrittenThrough) {
  const std::string locks = scratch.root() + "/locks";
  fs::create_directory(locks);
  const std::string precious = scratch.path("precious");
  WriteFile(precious, "precious data\n");
  fs::permissions(precious, fs::perms(0644));
  fs::create_hard_link(precious, locks + "/" + kLockName);
  RunSettings settings;
  settings.run_lock = SharedRunLock(locks);
  const Outcome outcome = RunProgram(settings);
  ExpectPassingRunSaying(outcome, RunLogs(), scratch,
                         {"The record " + std::string(kRunLockDir) + "/" + kLockName +
                          " could not be read: nothing it names was stopped or removed."});
  EXPECT_EQ("precious data\n", ReadFile(precious));
  EXPECT_TRUE(PathExists(locks + "/integ_test_zutvg_to_zur7-169.1-163.0.uid" +
                         std::to_string(geteuid()) + ".record"));
}

// A process that nothing marks, for the forged records to name.
class Bystander {
 public:
  Bystander() {
    char sleep_name[] = "sleep";
    char seconds[] = "600";
    char *argv[] = {sleep_name, seconds, nullptr};
    posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ);
    start_ticks_ = StartTicksOf(pid_);
    // Named as a record's reader will name it: once it runs sleep.
    EXPECT_TRUE(WaitUntil([this] { return Running(); })) << "the bystander never slept";
  }
  ~Bystander() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Bystander(const Bystander &) = delete;
  Bystander &operator=(const Bystander &) = delete;

  pid_t pid() const { return pid_; }
  unsigned long long start_ticks() const { return start_ticks_; }
  bool Running() const { return CommandLineOf(pid_) == "sleep 600"; }

 private:
  pid_t pid_ = 0;
  unsigned long long start_ticks_ = 0;
};

// What a forged record is made of: the shared lock directory as the test
// sees it, a bystander, and a directory named like a run's in the
// temporary location, with a file in it.
struct Forgery {
  std::string locks;
  std::string temp_location;
  const Bystander *bystander;
  std::string run_dir_name;
  std::vector<std::string> inside;  // for the run, when the row needs it

  std::string lock_file() const { return locks + "/" + kLockName; }
  std::string run_dir() const { return temp_location + "/" + run_dir_name; }
  // Where the program sees the lock directory.
  static std::string Seen(const std::string &name) { return std::string(kRunLockDir) + "/" + name; }

  // A record of a run that ended: the bystander's pid, another start time.
  std::string DeadRecord(const std::vector<std::string> &items) const {
    return Record("run " + std::to_string(bystander->pid()) + " 0 " + BootId() + " 1", items);
  }
  std::string LiveRecord(const std::vector<std::string> &items) const {
    return Record("run " + std::to_string(bystander->pid()) + " " +
                      std::to_string(bystander->start_ticks()) + " " + BootId() + " 1",
                  items);
  }
  static std::string Record(const std::string &run, const std::vector<std::string> &items) {
    std::string text = "integ_test_zutvg_to_zur7 run record 1\n" + run + "\n";
    for (const std::string &item : items) {
      text += item + "\n";
    }
    return text + "end\n";
  }
  static std::string Temp(const std::string &path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return "temp " + std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
           path;
  }
  static std::string Child(pid_t pid, unsigned long long start_ticks) {
    return "child " + std::to_string(pid) + " " + std::to_string(start_ticks) + " 5 tool";
  }
  void Write(const std::string &path, const std::string &text, mode_t mode) const {
    WriteFile(path, text);
    fs::permissions(path, fs::perms(mode));
  }
};

struct ForgedCase : NamedCase {
  bool needs_root;
  // Writes the forgery; returns the one line the run must say of it.
  std::function<std::string(Forgery &)> forge;
};

class ForgedRecord : public Scenario, public testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedRecord, StopsAndRemovesNothingAndSaysWhy) {
  if (GetParam().needs_root && geteuid() != 0) {
    GTEST_SKIP() << "this forgery needs root";
  }
  const Bystander bystander;
  Forgery forgery{scratch.root() + "/locks",
                  scratch.temp_location(),
                  &bystander,
                  "integ_test_zutvg_to_zur7-output-20261219-111111",
                  {}};
  fs::create_directory(forgery.locks);
  fs::create_directory(forgery.run_dir());
  WriteFile(forgery.run_dir() + "/imagelist.txt", "kept\n");
  const std::string said = GetParam().forge(forgery);
  RunSettings settings;
  settings.run_lock = SharedRunLock(forgery.locks);
  settings.inside = forgery.inside;
  const Outcome outcome = RunProgram(settings);
  ExpectPassingRunSaying(outcome, RunLogs(), scratch, {said});
  EXPECT_TRUE(bystander.Running());
  EXPECT_EQ("kept\n", ReadFile(forgery.run_dir() + "/imagelist.txt"));
}

std::string NotTrusted(const std::string &record, const std::string &why) {
  return "The record " + record + " is not trusted: " + why +
         ": nothing it names was stopped or removed.";
}

std::string NotRemoved(const std::string &path, const std::string &why) {
  return "Did not remove the temporary directory " + path + ", named by the record " +
         Forgery::Seen(kLockName) + ": " + why + ".";
}

std::string ProcessLeftAlone(pid_t pid, const std::string &why) {
  return "Left alone process " + std::to_string(pid) + " (" + CommandLineOf(pid) +
         "), named by the record " + Forgery::Seen(kLockName) + ": " + why + ".";
}

INSTANTIATE_TEST_SUITE_P(
    Forgeries, ForgedRecord,
    testing::Values(
        ForgedCase{{"AnotherUsersLockFileWritableByAll"},
                   true,
                   [](Forgery &f) {
                     f.Write(f.lock_file(),
                             f.DeadRecord(
                                 {Forgery::Child(f.bystander->pid(), f.bystander->start_ticks()),
                                  Forgery::Temp(f.run_dir())}),
                             0666);
                     EXPECT_EQ(0, chown(f.lock_file().c_str(), kOtherUser, kOtherUser));
                     return NotTrusted(Forgery::Seen(kLockName),
                                       "it is writable by others (owner 4242, mode 0666)");
                   }},
        ForgedCase{{"LockFileWritableByItsGroup"},
                   false,
                   [](Forgery &f) {
                     f.Write(f.lock_file(), f.DeadRecord({Forgery::Temp(f.run_dir())}), 0664);
                     return NotTrusted(Forgery::Seen(kLockName),
                                       "it is writable by its group (owner " +
                                           UserNameOf(geteuid()) + ", mode 0664)");
                   }},
        ForgedCase{{"RecordFileOfAnotherUidsName"},
                   false,
                   [](Forgery &f) {
                     const std::string name = "integ_test_zutvg_to_zur7-169.1-163.0.uid" +
                                              std::to_string(geteuid() + 1) + ".record";
                     f.Write(f.locks + "/" + name, f.DeadRecord({Forgery::Temp(f.run_dir())}),
                             0644);
                     return NotTrusted(Forgery::Seen(name),
                                       "its name gives uid " + std::to_string(geteuid() + 1) +
                                           " but it is owned by " + UserNameOf(geteuid()));
                   }},
        ForgedCase{{"ALiveRunsTemporaryDirectory"},
                   false,
                   [](Forgery &f) {
                     f.Write(f.lock_file(), f.DeadRecord({Forgery::Temp(f.run_dir())}), 0644);
                     f.Write(f.locks + "/integ_test_zutvg_to_zur7-169.7-163.8.lock",
                             f.LiveRecord({Forgery::Temp(f.run_dir())}), 0644);
                     return NotRemoved(f.run_dir(),
                                       "it is the temporary directory of a run that is still "
                                       "running (pid " +
                                           std::to_string(f.bystander->pid()) + ")");
                   }},
        ForgedCase{{"ARunDirectoryOfAnotherOwner"},
                   true,
                   [](Forgery &f) {
                     EXPECT_EQ(0, chown(f.run_dir().c_str(), kOtherUser, kOtherUser));
                     f.Write(f.lock_file(), f.DeadRecord({Forgery::Temp(f.run_dir())}), 0644);
                     return NotRemoved(f.run_dir(), "it is owned by 4242");
                   }},
        ForgedCase{
            {"AMountPoint"},
            true,
            [](Forgery &f) {
              f.Write(f.lock_file(), f.DeadRecord({Forgery::Temp(f.run_dir())}), 0644);
              // Mounted in the run's namespace only, which ends with it.
              f.inside = {"sh", "-c", "mount -t tmpfs tmpfs \"$0\" && exec \"$@\"", f.run_dir()};
              return NotRemoved(f.run_dir(), "it is a mount point");
            }},
        ForgedCase{{"ASymbolicLink"},
                   false,
                   [](Forgery &f) {
                     const std::string link =
                         f.temp_location + "/integ_test_zutvg_to_zur7-output-20261219-222222";
                     fs::create_directory_symlink(f.run_dir(), link);
                     f.Write(f.lock_file(), f.DeadRecord({Forgery::Temp(link)}), 0644);
                     return NotRemoved(link, "it is a symbolic link");
                   }},
        ForgedCase{{"ADotDotPath"},
                   false,
                   [](Forgery &f) {
                     const std::string path = f.temp_location + "/../tmp/" + f.run_dir_name;
                     f.Write(f.lock_file(), f.DeadRecord({Forgery::Temp(path)}), 0644);
                     return NotRemoved(path,
                                       "it is not a directory that a run makes in the temporary "
                                       "location " +
                                           f.temp_location + "/");
                   }},
        ForgedCase{{"PidOne"},
                   false,
                   [](Forgery &f) {
                     f.Write(f.lock_file(), f.DeadRecord({Forgery::Child(1, StartTicksOf(1))}),
                             0644);
                     return ProcessLeftAlone(1, "it is an ancestor of this run");
                   }},
        ForgedCase{{"AProcessWithoutTheMark"},
                   false,
                   [](Forgery &f) {
                     f.Write(f.lock_file(),
                             f.DeadRecord(
                                 {Forgery::Child(f.bystander->pid(), f.bystander->start_ticks())}),
                             0644);
                     // Read from another user namespace, the mark cannot be read at all.
                     return ProcessLeftAlone(f.bystander->pid(),
                                             geteuid() == 0 ? "it does not carry that run's mark"
                                                            : "its mark cannot be read");
                   }},
        ForgedCase{{"AReusedPid"},
                   false,
                   [](Forgery &f) {
                     f.Write(f.lock_file(),
                             f.DeadRecord({Forgery::Child(f.bystander->pid(),
                                                          f.bystander->start_ticks() + 5)}),
                             0644);
                     return ProcessLeftAlone(f.bystander->pid(),
                                             "it started at another time, so it is another "
                                             "process");
                   }}),
    CaseName());

}  // namespace
}  // namespace e2e
