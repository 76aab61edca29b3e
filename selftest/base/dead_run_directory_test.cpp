// The removal of a dead run's temporary directory: only the very directory
// the run made, in the temporary location, under a run's name, this user's,
// no link, no mount point, no live run's; the walk stays on its mount, never
// follows a link and leaves what is another user's, naming what it left.
#include <gmock/gmock.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base_test_support.h"
#include "pair/dead_run_directory.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using Outcome = DirectoryRemoval::Outcome;

// Has to be the opening of kRunName, since the fixture hands it to the checks as the run's log
// prefix.
const char kPrefix[] = "integ_test_zutvg_to_zur7";
// A well-formed run name: the prefix, -output-, eight digits, a dash and six digits.
const char kRunName[] = "integ_test_zutvg_to_zur7-output-20261219-123456";
// An owner other than root, under which the ownership tests run; the expected messages spell the
// number out.
constexpr uid_t kOtherUser = 4242;

RecordedDirectory Recorded(const std::string &path) {
  struct stat status {};
  // lstat keeps a link's own device and inode, so in RefusesALink the recorded identity matches
  // and the refusal is due to the link itself. A path that cannot be read leaves both numbers
  // zero.
  lstat(path.c_str(), &status);
  return {path, status.st_dev, status.st_ino};
}

// The temporary location, a dead run's directory in it with a tree inside,
// and a file outside that a link in the tree points at.
class DeadRunDirectory : public testing::Test {
 protected:
  DeadRunDirectory() {
    // The closing slash matters: run_dir_ and the paths in the tests are made by plain
    // concatenation.
    checks_.temp_root = scratch_.path() + "/tmp/";
    checks_.run_log_prefix = kPrefix;
    fs::create_directories(checks_.temp_root);
    run_dir_ = checks_.temp_root + kRunName;
    fs::create_directories(run_dir_ + "/nested/deeper");
    WriteFile(run_dir_ + "/imagelist.txt", "image_000.pgm\n");
    WriteFile(run_dir_ + "/nested/deeper/image_000.pgm", "P5\n");
    outside_ = scratch_.path() + "/outside";
    fs::create_directory(outside_);
    WriteFile(outside_ + "/keep", "kept\n");
    // A walk that followed this link would delete the keep file in outside_, which the tests look
    // for afterwards.
    fs::create_symlink(outside_, run_dir_ + "/nested/link");
  }

  DirectoryRemoval Remove(const RecordedDirectory &directory) const {
    return RemoveDeadRunDirectory(directory, checks_);
  }

  // `kept` is what the directory shows at its path (a mount hides the tree).
  void ExpectRefused(const RecordedDirectory &directory, const std::string &why,
                     const std::string &kept = "/nested/deeper/image_000.pgm") const {
    const DirectoryRemoval removal = Remove(directory);
    EXPECT_EQ(Outcome::kRefused, removal.outcome);
    EXPECT_THAT(removal.refusal, HasSubstr(why));
    // Looks under run_dir_ even when the refused path is a link or another file, to show that
    // nothing was removed through it.
    EXPECT_TRUE(fs::exists(run_dir_ + kept));
    EXPECT_TRUE(fs::exists(outside_ + "/keep"));
  }

  // Declared first, so it exists before the constructor builds the paths and is destroyed after
  // the other members.
  ScratchDirectory scratch_;
  DirectoryChecks checks_;
  std::string run_dir_;
  std::string outside_;
};

TEST_F(DeadRunDirectory, RemovesTheWholeTreeAndNothingALinkPointsAt) {
  const DirectoryRemoval removal = Remove(Recorded(run_dir_));
  EXPECT_EQ(Outcome::kRemoved, removal.outcome);
  // symlink_status does not follow links, so a dangling link left at the path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(run_dir_)));
  EXPECT_TRUE(fs::exists(outside_ + "/keep"));
}

TEST_F(DeadRunDirectory, OneAlreadyGoneIsNothingToSay) {
  // Recorded while the directory still exists; afterwards there is no inode to read.
  const RecordedDirectory directory = Recorded(run_dir_);
  fs::remove_all(run_dir_);
  EXPECT_EQ(Outcome::kGone, Remove(directory).outcome);
}

TEST_F(DeadRunDirectory, RefusesALink) {
  // The name is one a run could have, so the name check lets it by and the link is the reason
  // left.
  const std::string link = checks_.temp_root + "integ_test_zutvg_to_zur7-output-20261219-654321";
  fs::create_directory_symlink(run_dir_, link);
  ExpectRefused(Recorded(link), "it is a symbolic link");
  EXPECT_TRUE(fs::exists(fs::symlink_status(link)));
}

TEST_F(DeadRunDirectory, RefusesAFile) {
  const std::string file = checks_.temp_root + "integ_test_zutvg_to_zur7-output-20261219-654321";
  WriteFile(file, "");
  ExpectRefused(Recorded(file), "it is not a directory");
}

struct NameCase : NamedCase {
  // A function rather than a string, because the scratch path is known only once the fixture is
  // built, after the rows are.
  std::function<std::string(const std::string &temp_root, const std::string &scratch)> path;
};

class DeadRunDirectoryName : public DeadRunDirectory,
                             public testing::WithParamInterface<NameCase> {};

// The directory at the path is the run's: only the name keeps it.
TEST_P(DeadRunDirectoryName, OtherThanARunsInTheLocationIsRefused) {
  RecordedDirectory directory = Recorded(run_dir_);
  directory.path = GetParam().path(checks_.temp_root, scratch_.path());
  ExpectRefused(directory, "it is not a directory that a run makes in the temporary location");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DeadRunDirectoryName,
    testing::Values(NameCase{{"DotDotBackIntoIt"},
                             [](const std::string &root, const std::string &) {
                               // Resolves to run_dir_ itself, yet is refused: the path is judged
                               // as written.
                               return root + "../tmp/" + kRunName;
                             }},
                    NameCase{{"DotDotOutOfIt"},
                             [](const std::string &root, const std::string &) {
                               return root + kRunName + "/../" + kRunName;
                             }},
                    NameCase{{"DoubledSlash"},
                             [](const std::string &root, const std::string &) {
                               return root + "/" + kRunName;
                             }},
                    NameCase{{"OutsideTheLocation"},
                             [](const std::string &, const std::string &scratch) {
                               return scratch + "/" + kRunName;
                             }},
                    NameCase{{"ShortNumber"},
                             [](const std::string &root, const std::string &) {
                               // Five digits at the end where a run's name has six.
                               return root + "integ_test_zutvg_to_zur7-output-20261219-12345";
                             }},
                    NameCase{{"OtherPrefix"},
                             [](const std::string &root, const std::string &) {
                               return root + "integ_test_other-output-20261219-123456";
                             }},
                    NameCase{{"TheLocationItself"},
                             [](const std::string &root, const std::string &) { return root; }}),
    CaseName());

TEST_F(DeadRunDirectory, RefusesALiveRunsDirectory) {
  checks_.live_runs_directories = {{run_dir_, 4321}};
  ExpectRefused(Recorded(run_dir_),
                "it is the temporary directory of a run that is still running "
                "(pid 4321)");
}

TEST_F(DeadRunDirectory, RefusesAnotherDirectoryUnderTheRecordedName) {
  RecordedDirectory directory = Recorded(run_dir_);
  // Same path, other inode: what a directory deleted and made anew under the old name can look
  // like.
  directory.inode += 1;
  ExpectRefused(directory, "it is not the directory that run made");
}

// Ownership and mounts need root; the mounts are made in a mount namespace
// of the test's own, so that none outlives it.
class DeadRunDirectoryAsRoot : public DeadRunDirectory {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      // Skipping here keeps the body from running; TearDown still runs and finds mounted_ empty.
      GTEST_SKIP() << "other owners and mounts need root";
    }
    ASSERT_EQ(0, unshare(CLONE_NEWNS));
    // A new namespace inherits shared propagation, under which the mounts below would show up in
    // the parent too; making every mount private stops that.
    ASSERT_EQ(0, mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr));
  }

  // Unmounted before the scratch directory goes.
  void TearDown() override {
    for (const std::string &path : mounted_) {
      // Detached lazily, so a busy mount cannot hold it up; left in place, the scratch removal
      // would walk into it.
      umount2(path.c_str(), MNT_DETACH);
    }
  }

  void MountTmpfsOn(const std::string &path) {
    ASSERT_EQ(0, mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m"));
    mounted_.push_back(path);
    WriteFile(path + "/mounted", "mounted\n");
  }

  void BindMount(const std::string &source, const std::string &path) {
    ASSERT_EQ(0, mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr));
    mounted_.push_back(path);
  }

  std::vector<std::string> mounted_;
};

TEST_F(DeadRunDirectoryAsRoot, RefusesAnotherUsersDirectory) {
  ASSERT_EQ(0, chown(run_dir_.c_str(), kOtherUser, kOtherUser));
  ExpectRefused(Recorded(run_dir_), "it is owned by 4242");
}

TEST_F(DeadRunDirectoryAsRoot, RefusesAMountPoint) {
  // Mounted before recording, so device and inode are those of the mount's root and agree; the
  // mount check is left to refuse it.
  MountTmpfsOn(run_dir_);
  ExpectRefused(Recorded(run_dir_), "it is a mount point", "/mounted");
}

// A bind mount keeps the device number of its source, here the same as the location's, so
// comparing st_dev would not reveal it.
TEST_F(DeadRunDirectoryAsRoot, RefusesABindMountOfTheSameFileSystem) {
  const std::string source = scratch_.path() + "/source";
  fs::create_directory(source);
  WriteFile(source + "/mounted", "mounted\n");
  BindMount(source, run_dir_);
  ExpectRefused(Recorded(run_dir_), "it is a mount point", "/mounted");
}

// What may not be removed is left and the rest still goes: nested stays only because foreign is in
// it, while its sibling deeper and the image list are deleted.
TEST_F(DeadRunDirectoryAsRoot, LeavesAndNamesWhatIsAnotherUsersOrAnotherMount) {
  const std::string foreign = run_dir_ + "/nested/foreign";
  WriteFile(foreign, "not ours\n");
  ASSERT_EQ(0, chown(foreign.c_str(), kOtherUser, kOtherUser));
  const std::string mounted = run_dir_ + "/mounted_here";
  fs::create_directory(mounted);
  MountTmpfsOn(mounted);
  const DirectoryRemoval removal = Remove(Recorded(run_dir_));
  EXPECT_EQ(Outcome::kPartly, removal.outcome);
  // Unordered, because the walk meets entries in whatever order the file system lists them.
  EXPECT_THAT(removal.left, testing::UnorderedElementsAre(mounted + " (a mount point)",
                                                          foreign + " (owned by 4242)"));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(mounted + "/mounted"));
  EXPECT_FALSE(fs::exists(run_dir_ + "/nested/deeper"));
  EXPECT_FALSE(fs::exists(run_dir_ + "/imagelist.txt"));
  EXPECT_TRUE(fs::exists(outside_ + "/keep"));
}

}  // namespace
