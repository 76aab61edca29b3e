// The two capture tests, each with its camera configuration.
#include "integration_test_zutvg_zur7.h"

const TestConfig tvgtest256 = {"tvgtest256.cfg", "256", "256", "8"};
const TestConfig stdmono14 = {"stdmono14.cfg", "1024", "1024", "14"};

TEST_F(TVGR7IntegrationTests, grab_tvgtest256) {
  ASSERT_NO_FATAL_FAILURE(DocumentDevices(str_tvg_unit));
  ASSERT_NO_FATAL_FAILURE(DocumentDevices(str_r7_unit));
  ASSERT_NO_FATAL_FAILURE(RunGrabTest(tvgtest256));
}

TEST_F(TVGR7IntegrationTests, grab_stdmono14) { ASSERT_NO_FATAL_FAILURE(RunGrabTest(stdmono14)); }
