// Host descriptions the platform refuses, and what a wire connects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "core/error.h"
#include "core/host_description.h"
#include "refused_text.h"

namespace simboard {
namespace {

using simboard_test::ExpectRefused;
using simboard_test::RefusedText;

class MalformedHosts : public testing::TestWithParam<RefusedText> {};

TEST_P(MalformedHosts, AreRefusedWithTheLine) {
  // The parser is told the name "host.conf", and its messages put that name and the line number
  // first, which is what several of the expected reasons match.
  ExpectRefused([](const std::string &text) { ParseHostDescription(text, "host.conf"); },
                GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, MalformedHosts,
    testing::Values(
        RefusedText{"UnknownItem", "boards r7 0 1 1.0\n", "host.conf:1: expected"},
        RefusedText{"MissingFirmware", "board r7 0 1\n", "host.conf:1: expected"},
        RefusedText{"NegativeUnit", "board r7 -1 1 1.0\n", "bad unit '-1'"},
        RefusedText{"BadType", "board grabber 0 1 1.0\n", "bad type 'grabber'"},
        RefusedText{"SameBoardTwice", "board r7 0 1 1.0\nboard r7 0 2 1.0\n",
                    "host.conf:2: a second R7 frame grabber at unit 0"},
        RefusedText{"WireFromGrabber", "board r7 0 1 1.0\nwire 0 0\n", "no TVG image simulator"},
        RefusedText{"WireToNothing", "board tvg 1 1 1.0\nwire 1 0\n", "no R7 frame grabber"},
        RefusedText{"TwoWiresIntoOneInput",
                    "board tvg 1 1 1.0\nboard tvg 2 2 1.0\nboard r7 0 3 1.0\nwire 1 0\nwire 2 0\n",
                    "host.conf:5: a board end can take one wire only"}),
    CaseName());

TEST(HostDescription, WiresLeadFromSimulatorToGrabber) {
  // The trailing comment and the empty line must both be skipped, or the parse would throw.
  HostDescription host = ParseHostDescription(
      "board tvg 1 1 1.0  # comment\n\nboard r7 0 2 1.0\nboard r7 3 3 1.0\nwire 1 3\n", "h");
  // The lookup starts at the grabber: "wire 1 3" makes 1 the source of 3. Unit 0 has no wire and
  // gives nullopt, since 0 would itself be a possible unit number.
  EXPECT_EQ(host.SourceOf(3), 1);
  EXPECT_EQ(host.SourceOf(0), std::nullopt);
  EXPECT_EQ(host.boards.at(0).firmware, "1.0");
}

}  // namespace
}  // namespace simboard
