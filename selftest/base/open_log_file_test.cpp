// OpenLogFile: the run log's name and place, how it is opened, and the
// fatal failures of set-up when it cannot be.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base_test_support.h"
#include "evidence/run_log_name.h"
#include "integration_test_base.h"

namespace {

// Opens real run logs in a scratch directory and inspects what is left there: the file's name, its
// descriptor's flags and its content. The fixture is itself an integration test, so OpenLogFile
// and logfile are its inherited members, and a test calls TearDown by hand before it reads a log.
// Failures that are expected are recorded instead of failing the test. The date in the name is
// checked apart, with fixed times and time zones.
const char kPrefix[] = "integ_test_zutvg_to_zur7";

class OpenLogFileTest : public IntegrationTestsBase {
 protected:
  OpenLogFileTest() : IntegrationTestsBase({"error"}) {}

  std::string LogPath(const std::string &name) const {
    return log_directory.path() + "/" + name + ".log";
  }

  ScratchDirectory log_directory;
};

std::vector<std::string> EntriesOf(const std::string &directory) {
  std::vector<std::string> entries;
  DIR *stream = opendir(directory.c_str());
  // The dot entries are dropped, so an empty directory gives an empty list. The order is whatever
  // readdir yields; the tests compare at most one entry.
  for (dirent *entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      entries.push_back(name);
    }
  }
  closedir(stream);
  return entries;
}

// A fixed clock in a fixed time zone: the date is the local one, not UTC's.
struct DateCase : NamedCase {
  std::time_t when;
  const char *time_zone;  // POSIX TZ: "XYZ+1" is one hour behind UTC
  const char *date;
};

class RunLogDateTest : public testing::TestWithParam<DateCase> {
 protected:
  void SetUp() override { SetTimeZone(GetParam().time_zone); }
  void TearDown() override { SetTimeZone(saved_.empty() ? nullptr : saved_.c_str()); }

 private:
  static void SetTimeZone(const char *zone) {
    if (zone == nullptr) {
      unsetenv("TZ");
    } else {
      setenv("TZ", zone, 1);
    }
    // localtime_r need not look at TZ again by itself, so the change is made to take effect here.
    tzset();
  }

  // Read while the fixture is constructed, before SetUp replaces TZ. The null check comes first
  // because a std::string must not be built from a null pointer.
  std::string saved_ = std::getenv("TZ") == nullptr ? "" : std::getenv("TZ");
};

TEST_P(RunLogDateTest, IsTheLocalCalendarDate) {
  EXPECT_EQ(GetParam().date, RunLogDate(GetParam().when));
}

// 1766016000 is midnight UTC on 18 December 2025. One hour behind it is still 23:00 on the 17th; a
// second earlier, one hour ahead, it is already 00:59:59 on the 18th.
INSTANTIATE_TEST_SUITE_P(
    FixedClock, RunLogDateTest,
    testing::Values(DateCase{{"utc_midnight"}, 1766016000, "UTC0", "20251218"},
                    DateCase{{"behind_utc_still_yesterday"}, 1766016000, "XYZ+1", "20251217"},
                    DateCase{{"ahead_of_utc_already_today"}, 1766015999, "XYZ-1", "20251218"},
                    DateCase{{"leap_day"}, 1709208000, "UTC0", "20240229"}),
    CaseName());

// The number has no leading zero, so it lies between 100000 and 999999. The group captures the
// date.
const std::regex kBaseName("integ_test_zutvg_to_zur7-output-([0-9]{8})-[1-9][0-9]{5}");

TEST_F(OpenLogFileTest, NamesTheLogAfterPrefixDateAndSixDigitNumber) {
  std::string name;
  // Taken before and after the call, since midnight may pass in between; either date is then
  // right.
  const std::string date_before = RunLogDate(std::time(nullptr));

  OpenLogFile(kPrefix, log_directory.path(), &name);

  const std::string date_after = RunLogDate(std::time(nullptr));
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(name, parts, kBaseName)) << name;
  EXPECT_TRUE(parts[1] == date_before || parts[1] == date_after) << name;
  // Ends the log so that its content can be read. googletest calls TearDown again after the body,
  // so it must bear a second call with logfile already null.
  TearDown();
  EXPECT_EQ(nullptr, logfile);
  EXPECT_EQ("Current Directory: " + CurrentDirectory() + "\n", ReadFile(LogPath(name)));
}

TEST_F(OpenLogFileTest, DirectoryWithTrailingSlashAndNoNameOut) {
  OpenLogFile(kPrefix, log_directory.path() + "/");

  const std::vector<std::string> entries = EntriesOf(log_directory.path());
  ASSERT_EQ(1u, entries.size());
  const std::string &file = entries.front();
  // Guards the substr calls below: with a shorter name, size() - 4 would wrap round to a huge
  // number.
  ASSERT_GT(file.size(), 4u);
  EXPECT_TRUE(std::regex_match(file.substr(0, file.size() - 4), kBaseName)) << file;
  EXPECT_EQ(".log", file.substr(file.size() - 4));
}

// An existing file of the same name keeps its content: the stream appends.
// No child may inherit it: close-on-exec.
TEST_F(OpenLogFileTest, OpensWriteOnlyForAppendingAndCloseOnExec) {
  std::string name;
  OpenLogFile(kPrefix, log_directory.path(), &name);
  ASSERT_NE(nullptr, logfile);

  const int fd = DescriptorOpenOn(LogPath(name));
  ASSERT_NE(-1, fd);
  // The access mode is a value within O_ACCMODE, not a bit, so it is masked and compared.
  // Close-on-exec belongs to the descriptor and needs F_GETFD instead.
  const int flags = fcntl(fd, F_GETFL);
  EXPECT_EQ(O_WRONLY, flags & O_ACCMODE);
  EXPECT_NE(0, flags & O_APPEND);
  EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

struct UnopenableCase : NamedCase {
  const char *entry;
  const char *reason;
};

// The parameter comes through WithParamInterface, as TestWithParam would bring in a second
// testing::Test base beside the fixture's.
class UnopenableLogTest : public OpenLogFileTest,
                          public testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenableLogTest, FailsFatallyWithPathAndReasonAndCreatesNothing) {
  // Serves as the would-be directory in one case, and in both as the only entry that may exist
  // afterwards.
  WriteFile(log_directory.path() + "/plain_file", "");
  const std::string directory = log_directory.path() + "/" + GetParam().entry;
  std::string name;

  // The name must be handed out even though opening fails, for the expected message is built from
  // it.
  const Failures failures = RecordFailures([&] { OpenLogFile(kPrefix, directory, &name); });

  EXPECT_TRUE(IsSingleFatalFailure(failures,
                                   "Expected: (nullptr) != (logfile), actual: (nullptr) vs NULL\n"
                                   "Could not open the run log " +
                                       directory + "/" + name + ".log: " + GetParam().reason +
                                       "."));
  EXPECT_EQ(nullptr, logfile);
  EXPECT_TRUE(std::regex_match(name, kBaseName)) << name;
  EXPECT_EQ(std::vector<std::string>{"plain_file"}, EntriesOf(log_directory.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, UnopenableLogTest,
    testing::Values(UnopenableCase{{"missing"}, "missing", "No such file or directory"},
                    UnopenableCase{{"plain_file"}, "plain_file", "Not a directory"}),
    CaseName());

// Creates directories below base until the path is exactly length long.
std::string DirectoryOfPathLength(const std::string &base, size_t length) {
  std::string path = base;
  // Each round adds 51 characters and leaves at least 10 for the last part. From a base of 20 to a
  // length of 255 the path grows to 71, 122, 173 and 224, then a slash and 30 letters complete it.
  // The base must be at least two characters shorter than length, as the subtraction is unsigned.
  while (length - path.size() > 60) {
    path += "/" + std::string(50, 'd');
    mkdir(path.c_str(), 0700);
  }
  path += "/" + std::string(length - path.size() - 1, 'e');
  mkdir(path.c_str(), 0700);
  return path;
}

TEST_F(OpenLogFileTest, CurrentDirectoryOf255CharactersIsLogged) {
  ScratchDirectory deep;
  // 255 characters and the terminating null just fill the 256 bytes given to getcwd.
  const std::string path = DirectoryOfPathLength(deep.path(), 255);
  CurrentDirectoryChange inside(path);

  OpenLogFile(kPrefix, log_directory.path());
  TearDown();

  ASSERT_EQ(1u, EntriesOf(log_directory.path()).size());
  EXPECT_EQ("Current Directory: " + path + "\n",
            ReadFile(log_directory.path() + "/" + EntriesOf(log_directory.path()).front()));
}

TEST_F(OpenLogFileTest, CurrentDirectoryOf256CharactersFailsAfterOpening) {
  ScratchDirectory deep;
  // One character more needs 257 bytes, so getcwd returns null.
  CurrentDirectoryChange inside(DirectoryOfPathLength(deep.path(), 256));

  const Failures failures = RecordFailures([&] { OpenLogFile(kPrefix, log_directory.path()); });
  TearDown();

  EXPECT_TRUE(
      IsSingleFatalFailure(failures,
                           "Expected: (nullptr) != (getcwd(cwd_path, 256)), actual: (nullptr) vs "
                           "NULL"));
  // The directory is looked up after the file is opened, so the failure leaves an empty log
  // behind.
  ASSERT_EQ(1u, EntriesOf(log_directory.path()).size());
  EXPECT_EQ("", ReadFile(log_directory.path() + "/" + EntriesOf(log_directory.path()).front()));
}

}  // namespace
