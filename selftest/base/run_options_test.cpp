// The scan of the program's own two options, run in process.
#include "run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_test_support.h"

namespace {

// One row: the arguments and the two values expected after the scan, which are the starting values
// where no argument matches.
struct OptionCase : NamedCase {
  std::vector<const char *> arguments;  // after the program name
  std::string cfg;
  std::string log;
};

class RunOptionsTest : public testing::TestWithParam<OptionCase> {};

TEST_P(RunOptionsTest, SetsOnlyFromExactOptionsLastOneWinning) {
  const OptionCase &c = GetParam();
  std::vector<const char *> argv = {"./integration_test_zutvg_zur7"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  // Ends the array as a real argv ends. The count passed below leaves this entry out, so it is the
  // size minus one.
  argv.push_back(nullptr);
  // The entries are compared as pointers afterwards, so the scan may neither remove, reorder nor
  // replace an argument, not even the ones it has used.
  const std::vector<const char *> before = argv;
  std::string cfg = "./sensor_profiles";
  std::string log = "./";

  ScanRunOptions(static_cast<int>(argv.size() - 1), argv.data(), cfg, log);

  EXPECT_EQ(c.cfg, cfg);
  EXPECT_EQ(c.log, log);
  EXPECT_EQ(before, argv);
}

// An option counts only as an argument that begins with its exact name and an equals sign. The
// first equals sign ends the name, so "--cfg_path==c" gives "=c". An empty value replaces the
// starting one. Without the equals sign the next argument is not taken as the value:
// "--logfile_path" followed by "x" changes nothing. Googletest's own options may stand in between.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RunOptionsTest,
    testing::Values(
        OptionCase{{"none"}, {}, "./sensor_profiles", "./"},
        OptionCase{{"both"}, {"--cfg_path=/etc/cams", "--logfile_path=logs"}, "/etc/cams", "logs"},
        OptionCase{{"repeated"},
                   {"--cfg_path=a", "--logfile_path=x", "--cfg_path=b", "--logfile_path=y"},
                   "b",
                   "y"},
        OptionCase{{"empty_value"}, {"--cfg_path=", "--logfile_path="}, "", ""},
        OptionCase{{"value_with_equals"}, {"--logfile_path=a=b", "--cfg_path==c"}, "=c", "a=b"},
        OptionCase{
            {"without_equals"}, {"--cfg_path", "--logfile_path", "x"}, "./sensor_profiles", "./"},
        OptionCase{
            {"other_letter_case"}, {"--CFG_PATH=a", "--Logfile_Path=b"}, "./sensor_profiles", "./"},
        OptionCase{{"single_dash"}, {"-cfg_path=a", "-logfile_path=b"}, "./sensor_profiles", "./"},
        OptionCase{{"not_at_the_start"},
                   {"x--cfg_path=a", " --logfile_path=b"},
                   "./sensor_profiles",
                   "./"},
        OptionCase{
            {"around_googletest_options"},
            {"--cfg_path=a", "--gtest_filter=*.grab_*", "--logfile_path=b", "--gtest_repeat=2"},
            "a",
            "b"}),
    CaseName());

}  // namespace
