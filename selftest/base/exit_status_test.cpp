// The program's exit status and its reading of options beside googletest's,
// seen from outside: a probe built on the program's entry point runs as a
// child.
#include <gtest/gtest.h>
#include <reproc/run.h>
#include <signal.h>

#include <string>
#include <vector>

#include "base_test_support.h"

namespace {

struct ProbeRun {
  int status;
  std::string out;
  std::string err;
};

ProbeRun RunProbe(const std::vector<const char *> &arguments) {
  std::vector<const char *> argv = {EXIT_PROBE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(nullptr);
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  options.deadline = 60000;
  char *out = nullptr;
  char *err = nullptr;
  const int status =
      reproc_run_ex(argv.data(), options, reproc_sink_string(&out), reproc_sink_string(&err));
  ProbeRun run{status, out == nullptr ? "" : out, err == nullptr ? "" : err};
  reproc_free(out);
  reproc_free(err);
  return run;
}

struct StatusCase : NamedCase {
  const char *filter;
  int status;
};

class ExitStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusTest, IsGoogletestsVerdict) {
  EXPECT_EQ(GetParam().status, RunProbe({GetParam().filter}).status);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ExitStatusTest,
    testing::Values(StatusCase{{"all_passed"}, "--gtest_filter=ProbePasses.*", 0},
                    StatusCase{{"failed_in_set_up"}, "--gtest_filter=ProbeFailsInSetUp.*", 1},
                    StatusCase{{"failed_in_tear_down"}, "--gtest_filter=ProbeFailsInTearDown.*", 1},
                    StatusCase{{"one_of_two_failed"},
                               "--gtest_filter=ProbePasses.*:ProbeFailsInTearDown.*",
                               1}),
    CaseName());

struct OptionOrder : NamedCase {
  std::vector<const char *> arguments;
};

class OwnOptionsTest : public testing::TestWithParam<OptionOrder> {};

TEST_P(OwnOptionsTest, AreReadWhileGoogletestHonoursItsFilter) {
  const ProbeRun run = RunProbe(GetParam().arguments);

  EXPECT_EQ(0, run.status);
  EXPECT_NE(std::string::npos, run.out.find("settings: cfg_path=[cams] logfile_path=[logs]\n"))
      << run.out;
  EXPECT_NE(std::string::npos, run.out.find("[  PASSED  ] 1 test.\n")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OwnOptionsTest,
    testing::Values(
        OptionOrder{{"filter_between_own_options"},
                    {"--cfg_path=cams", "--gtest_filter=ProbeSettings.*", "--logfile_path=logs"}},
        OptionOrder{{"filter_before_own_options"},
                    {"--gtest_filter=ProbeSettings.*", "--logfile_path=logs", "--cfg_path=cams"}}),
    CaseName());

struct FatalSignalCase : NamedCase {
  int number;
};

class FatalSignalTest : public testing::TestWithParam<FatalSignalCase> {};

// No report can follow: standard error is where the end is told.
TEST_P(FatalSignalTest, EndsTheRunByItAndNamesIt) {
  const FatalSignalCase &c = GetParam();
  const std::string filter = std::string("--gtest_filter=Signals/ProbeDiesBy.Signal/") + c.name;

  const ProbeRun run = RunProbe({filter.c_str()});

  EXPECT_EQ(128 + c.number, run.status) << run.out << run.err;
  EXPECT_EQ("The run was ended by signal " + std::to_string(c.number) + " (SIG" + c.name +
                "): every process it started was killed.\n",
            run.err);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalTest,
                         testing::Values(FatalSignalCase{{"USR1"}, SIGUSR1},
                                         FatalSignalCase{{"USR2"}, SIGUSR2},
                                         FatalSignalCase{{"ALRM"}, SIGALRM},
                                         FatalSignalCase{{"ABRT"}, SIGABRT},
                                         FatalSignalCase{{"TRAP"}, SIGTRAP}),
                         CaseName());

}  // namespace
