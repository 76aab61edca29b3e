// The board-pair fixture without its board set-up: a private run log and
// the fixture's own command runner and background stream operations,
// driven directly with programs of the test's choosing.
#pragma once

#include <cstddef>
#include <string>

#include "base_test_support.h"
#include "integration_test_zutvg_zur7.h"

class SoakFixture : public TVGR7IntegrationTests {
 protected:
  void SetUp() override;

  // The run log's bytes from offset on; offset moves to its end.
  std::string LogFrom(std::size_t &offset);

  ScratchDirectory scratch;
  std::string log_name;
};
