// Linked with the program's own entry point into a probe program: tests that
// pass, fail in set-up or fail in tear-down, selected by googletest's filter,
// one that shows the settings the entry point read, and one per fatal
// signal that dies by it.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <cstdio>
#include <string>

#include "run_options.h"

TEST(ProbePasses, Passes) {}

class ProbeFailsInSetUp : public testing::Test {
 protected:
  void SetUp() override { FAIL() << "set-up failed"; }
};

TEST_F(ProbeFailsInSetUp, BodyIsSkipped) {}

class ProbeFailsInTearDown : public testing::Test {
 protected:
  void TearDown() override { ADD_FAILURE() << "tear-down failed"; }
};

TEST_F(ProbeFailsInTearDown, BodyPasses) {}

TEST(ProbeSettings, Show) {
  std::printf("settings: cfg_path=[%s] logfile_path=[%s]\n", cfg_path.c_str(),
              logfile_path.c_str());
}

class ProbeDiesBy : public testing::TestWithParam<int> {};

TEST_P(ProbeDiesBy, Signal) { raise(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Signals, ProbeDiesBy,
                         testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGABRT, SIGTRAP),
                         [](const testing::TestParamInfo<int> &row) {
                           return std::string(sigabbrev_np(row.param));
                         });
