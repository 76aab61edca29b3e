// Host descriptions the platform refuses, and what a wire connects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_names.h"
#include "core/error.h"
#include "core/host_description.h"

namespace simboard {
namespace {

using simboard_test::case_name;

struct BadHost {
  const char* name;
  const char* text;
  const char* reason;

  friend void PrintTo(const BadHost& tried, std::ostream* os) { *os << tried.name; }
};

class MalformedHosts : public testing::TestWithParam<BadHost> {};

TEST_P(MalformedHosts, AreRefusedWithTheLine) {
  try {
    parse_host_description(GetParam().text, "host.conf");
    FAIL() << "accepted: " << GetParam().text;
  } catch (const ToolError& failure) {
    EXPECT_THAT(failure.what(), testing::HasSubstr(GetParam().reason));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, MalformedHosts,
    testing::Values(
        BadHost{"UnknownItem", "boards r7 0 1 1.0\n", "host.conf:1: expected"},
        BadHost{"MissingFirmware", "board r7 0 1\n", "host.conf:1: expected"},
        BadHost{"NegativeUnit", "board r7 -1 1 1.0\n", "bad unit '-1'"},
        BadHost{"BadType", "board grabber 0 1 1.0\n", "bad type 'grabber'"},
        BadHost{"SameBoardTwice", "board r7 0 1 1.0\nboard r7 0 2 1.0\n",
                "host.conf:2: a second R7 frame grabber at unit 0"},
        BadHost{"WireFromGrabber", "board r7 0 1 1.0\nwire 0 0\n", "no TVG image simulator"},
        BadHost{"WireToNothing", "board tvg 1 1 1.0\nwire 1 0\n", "no R7 frame grabber"},
        BadHost{"TwoWiresIntoOneInput",
                "board tvg 1 1 1.0\nboard tvg 2 2 1.0\nboard r7 0 3 1.0\nwire 1 0\nwire 2 0\n",
                "host.conf:5: a board end can take one wire only"}),
    case_name<BadHost>);

TEST(HostDescription, WiresLeadFromSimulatorToGrabber) {
  HostDescription host = parse_host_description(
      "board tvg 1 1 1.0  # comment\n\nboard r7 0 2 1.0\nboard r7 3 3 1.0\nwire 1 3\n", "h");
  EXPECT_EQ(host.source_of(3), 1);
  EXPECT_EQ(host.source_of(0), std::nullopt);
  EXPECT_EQ(host.boards.at(0).firmware, "1.0");
}

}  // namespace
}  // namespace simboard
