// private_run_lock: the program runs in its place (pid, argv, ids, exit
// status, signals), each mode's /run/lock, seen from inside, from a second
// launch and from outside, and the failures it reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "launched_program.h"

namespace {

using testing::MatchesRegex;

using Argv = std::vector<std::string>;

// Who starts the launcher: the test's own user, or (when the test runs as
// root) nobody, which takes the user-namespace path.
struct User : NamedCase {
  Argv prefix;      // exec'd in place before the launcher
  std::string uid;  // as `id -u` prints it inside
};

const User kCaller{{"Caller"}, {}, std::to_string(getuid())};
// setpriv changes the ids and then execs its arguments, so the launcher keeps the spawned pid.
const User kNobody{
    {"Nobody"}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, "65534"};

Argv Shell(const std::string &script) { return {"sh", "-c", script}; }

// The value of a sysctl, or "" when this kernel has none of that name.
std::string Sysctl(const std::string &name) {
  std::ifstream file("/proc/sys/" + name);
  std::string value;
  file >> value;
  return value;
}

// A sysctl this kernel lacks reads as "" and counts as no obstacle, so a kernel without the last
// two passes on max_user_namespaces alone. A "0" in either of the first two or a "1" in the
// AppArmor one means no.
bool UnprivilegedUserNamespacesAllowed() {
  return Sysctl("user/max_user_namespaces") != "0" &&
         Sysctl("kernel/unprivileged_userns_clone") != "0" &&
         Sysctl("kernel/apparmor_restrict_unprivileged_userns") != "1";
}

// Gives a test its own directory for outputs and shared locks, and builds the launcher's command
// line.
class LauncherTest : public testing::Test {
 protected:
  LauncherTest() {
    std::string pattern = testing::TempDir() + "private_run_lock_test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make " << pattern;
    }
    root_ = pattern;
    // Another user must reach the directories a launch shares.
    chmod(root_.c_str(), 0755);
  }
  ~LauncherTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A lock file name no other run on this host uses.
  std::string LockName() const {
    // Taken from the random directory name: private_run_lock_test.a1B2c3 gives
    // private_run_lock_test.a1B2c3.lock.
    return std::filesystem::path(root_).filename().string() + ".lock";
  }
  std::string SharedDir() const {
    const std::string dir = root_ + "/shared";
    mkdir(dir.c_str(), 01777);
    // mkdir's mode is cut by the umask (01777 under 022 becomes 01755), so it is set again; nobody
    // has to be able to create a lock file here.
    chmod(dir.c_str(), 01777);
    return dir;
  }
  std::string OutputBase(const std::string &name) const { return root_ + "/" + name; }

  Argv Launch(const User &user, const Argv &options, const Argv &program) const {
    Argv argv = user.prefix;
    argv.push_back(PRIVATE_RUN_LOCK);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), program.begin(), program.end());
    return argv;
  }

  std::string root_;
};

class AsEachUser : public LauncherTest, public testing::WithParamInterface<User> {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running; the caller's own row, with its empty
  // prefix, goes ahead unchecked.
  void SetUp() override {
    if (GetParam().prefix.empty()) {
      return;
    }
    if (getuid() != 0) {
      GTEST_SKIP() << "only root can start the launcher as another user";
    }
    if (!UnprivilegedUserNamespacesAllowed()) {
      GTEST_SKIP() << "this host lets no user but root make a user namespace";
    }
  }

  Argv Launch(const Argv &options, const Argv &program) const {
    return LauncherTest::Launch(GetParam(), options, program);
  }

  // Holds an flock on /run/lock/<name> until finished; prints "locked".
  std::string HoldLockScript() const {
    // The lock belongs to the open file behind descriptor 9 and lasts while the shell keeps that
    // open. read waits on the stdin pipe until Finish closes it; it then fails at the end of file,
    // and the closing true makes the exit status 0 all the same. The echo comes after flock, so
    // Printed("locked\n") means that the lock is held.
    return "exec 9>/run/lock/" + LockName() + " && flock 9 && echo locked && read x; true";
  }
  // Exit status 0 when the lock is free to take, 1 when another holds it.
  Argv TryLock() const { return Shell("flock -n /run/lock/" + LockName() + " true"); }
};

TEST_P(AsEachUser, ProgramRunsInPlaceOfTheLauncherWithTheCallersIds) {
  // $$ is the shell's own pid, so it equals the spawned pid only when setpriv and the launcher
  // exec in place and do not fork. tr turns the NUL bytes between the words of cmdline into spaces
  // so that the pattern can match them.
  LaunchedProgram program(Launch({}, Shell("echo $$; tr '\\0' ' ' </proc/$$/cmdline; echo; id -u; "
                                           "grep CapEff /proc/$$/status")),
                          OutputBase("probe"));
  const pid_t pid = program.pid();
  const Ended ended = program.Finish();
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
  // Making a user namespace grants capabilities inside it; for a user other than root none may be
  // left in the program. Root's set depends on the host, so any hex value passes.
  const std::string expected_caps =
      GetParam().uid == "0" ? "CapEff:\t[0-9a-f]+" : "CapEff:\t0000000000000000";
  EXPECT_THAT(ended.out, MatchesRegex(std::to_string(pid) + "\nsh -c echo .*\n" + GetParam().uid +
                                      "\n" + expected_caps + "\n"));
}

TEST_P(AsEachUser, DefaultLockDirectoryIsFreshWritableAndPrivate) {
  // The mode and the number of entries are printed before the lock file is made, hence 1777 and 0
  // ahead of "locked".
  LaunchedProgram holder(
      Launch({}, Shell("stat -c %a /run/lock; ls -A /run/lock | wc -l; " + HoldLockScript())),
      OutputBase("holder"));
  ASSERT_TRUE(holder.Printed("locked\n"));
  EXPECT_FALSE(std::filesystem::exists("/run/lock/" + LockName()));
  // Runs while the holder still has its lock; after Finish the lock would be free in any case and
  // the result would prove nothing.
  const Ended second = RunToEnd(Launch({}, TryLock()), OutputBase("second"));
  EXPECT_EQ(second.exit_code, 0) << "a second launch must not see the lock; " << second.err;
  const Ended held = holder.Finish();
  EXPECT_EQ(held.exit_code, 0) << held.err;
  EXPECT_EQ(held.out, "1777\n0\nlocked\n");
}

TEST_P(AsEachUser, SharedDirectoryCarriesTheLocksOfEveryLaunchGivenIt) {
  const std::string shared = SharedDir();
  LaunchedProgram holder(Launch({"--share", shared}, Shell(HoldLockScript())),
                         OutputBase("holder"));
  ASSERT_TRUE(holder.Printed("locked\n"));
  EXPECT_TRUE(std::filesystem::exists(shared + "/" + LockName()));
  const Ended second = RunToEnd(Launch({"--share", shared}, TryLock()), OutputBase("second"));
  EXPECT_EQ(second.exit_code, 1) << "a second launch must find the lock taken; " << second.err;
  EXPECT_EQ(holder.Finish().exit_code, 0);
}

TEST_P(AsEachUser, HideLeavesNoRunLockInAnEmptyRun) {
  const Ended ended = RunToEnd(
      Launch({"--hide"}, Shell("test ! -e /run/lock && ls -A /run | wc -l")), OutputBase("hide"));
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
  EXPECT_EQ(ended.out, "0\n");
  EXPECT_TRUE(std::filesystem::exists("/run/lock")) << "hidden inside only";
}

INSTANTIATE_TEST_SUITE_P(Users, AsEachUser, testing::Values(kCaller, kNobody), CaseName());

struct Ending : NamedCase {
  const char *script;
  int exit_code;
  int signal;
};

class EndingPassesThrough : public LauncherTest, public testing::WithParamInterface<Ending> {};

// A shell ended by SIGTERM must show up as signal 15, not as exit status 143 (128 + 15) from a
// parent that passes it on. The empty stderr tells the program's own 125 from the launcher's
// failure status, which comes with an error line.
TEST_P(EndingPassesThrough, AsTheProgramsOwn) {
  const Ended ended = RunToEnd(Launch(kCaller, {}, Shell(GetParam().script)), OutputBase("end"));
  EXPECT_EQ(ended.exit_code, GetParam().exit_code);
  EXPECT_EQ(ended.signal, GetParam().signal);
  EXPECT_EQ(ended.err, "");
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingPassesThrough,
                         testing::Values(Ending{{"ExitZero"}, "exit 0", 0, 0},
                                         Ending{{"ExitSeven"}, "exit 7", 7, 0},
                                         Ending{{"ExitOwnFailureStatus"}, "exit 125", 125, 0},
                                         Ending{{"SignalTerm"}, "kill -TERM $$", -1, SIGTERM},
                                         Ending{{"SignalKill"}, "kill -KILL $$", -1, SIGKILL}),
                         CaseName());

TEST_F(LauncherTest, SignalSentToThePidReachesTheProgram) {
  // The signal waits for "ready" because an earlier one could end the launcher itself, with the
  // same result. exec lets sleep take over the pid, so SIGINT hits it directly and not a shell
  // waiting for it.
  LaunchedProgram program(Launch(kCaller, {}, Shell("echo ready; exec sleep 30")),
                          OutputBase("signalled"));
  ASSERT_TRUE(program.Printed("ready\n"));
  kill(program.pid(), SIGINT);
  const Ended ended = program.Finish();
  EXPECT_EQ(ended.signal, SIGINT);
}

struct Refusal : NamedCase {
  Argv arguments;     // after the launcher's path
  const char *error;  // its one line on stderr
};

class LauncherRefuses : public LauncherTest, public testing::WithParamInterface<Refusal> {};

const char kUsage[] =
    "private_run_lock: usage: private_run_lock [--share DIR | --hide] -- PROGRAM [ARGS...]: "
    "Invalid argument\n";

TEST_P(LauncherRefuses, WithOneLineAndStatus125) {
  // Built by hand because Launch adds "--", which rows such as NoSeparator must lack.
  Argv argv{PRIVATE_RUN_LOCK};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const Ended ended = RunToEnd(argv, OutputBase("refused"));
  EXPECT_EQ(ended.exit_code, 125);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, GetParam().error);
}

// Where a row names a program that exists, it is true, which would exit 0; status 125 therefore
// also shows that it did not run.
INSTANTIATE_TEST_SUITE_P(
    Failures, LauncherRefuses,
    testing::Values(
        Refusal{{"MissingProgram"},
                {"--", "no-such-program-here"},
                "private_run_lock: execvp no-such-program-here: No such file or directory\n"},
        Refusal{{"MissingSharedDirectory"},
                {"--share", "/nonexistent/locks", "--", "true"},
                "private_run_lock: bind-mount /nonexistent/locks on /run/lock: "
                "No such file or directory\n"},
        Refusal{{"NoProgram"}, {"--"}, kUsage}, Refusal{{"NoSeparator"}, {"true"}, kUsage},
        Refusal{{"NothingAtAll"}, {}, kUsage},
        Refusal{{"ShareWithoutDirectory"}, {"--share"}, kUsage},
        Refusal{{"BothModes"}, {"--hide", "--share", "/tmp", "--", "true"}, kUsage},
        Refusal{{"UnknownOption"}, {"--keep", "--", "true"}, kUsage}),
    CaseName());

}  // namespace
