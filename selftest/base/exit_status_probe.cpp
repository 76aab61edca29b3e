// Linked with the program's own entry point into a probe program: tests that
// pass, fail in set-up or fail in tear-down, selected by googletest's filter,
// and one that shows the settings the entry point read.
#include <gtest/gtest.h>

#include <cstdio>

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
