// vorn_detect_boards against host descriptions of every shape.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "case_name.h"
#include "private_host.h"
#include "tarq/vorn_boards.h"

namespace simboard_test {
namespace {

using Record = std::tuple<int32_t, uint32_t, uint32_t>;  // id, type, serial

// With all bits set, no board type has a bit outside the mask, so nothing is filtered out.
const uint32_t kAllTypes = 0xffffffffu;

// The records up to, not including, the end record.
std::vector<Record> Listed(const vorn_board_info *boards) {
  // The walk relies on the end record alone and ignores the count, so the tests can check the two
  // against each other. The list must not be null.
  std::vector<Record> records;
  for (; boards->id != -1; ++boards) {
    records.emplace_back(boards->id, boards->type, boards->serial);
  }
  return records;
}

struct HostCase : NamedCase {
  const char *description;  // nullptr: the default host, made on first use
  std::vector<Record> expected;
};

class HostDescriptions : public testing::TestWithParam<HostCase> {
 protected:
  // googletest builds a new fixture for each case, so a description written by one case is not
  // seen by the next.
  PrivateHost host;
};

TEST_P(HostDescriptions, ListsEveryBoardInOrderThenTheEndRecord) {
  // A null description skips DescribeHost, which leaves the library to make the default host
  // itself.
  if (GetParam().description) {
    host.DescribeHost(GetParam().description);
  }
  int32_t count = 0;
  vorn_board_info *boards = vorn_detect_boards(kAllTypes, &count, 0);
  ASSERT_NE(boards, nullptr);
  EXPECT_EQ(Listed(boards), GetParam().expected);
  EXPECT_EQ(count, static_cast<int32_t>(GetParam().expected.size()));
}

// The expected records follow the order of the description, not of the ids: OtherTypeCode lists
// board 3 before board 0. The names r7 and tvg stand for types 163 and 169, and a bare number such
// as 170 is taken as the type itself.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostDescriptions,
    testing::Values(HostCase{"Default", nullptr, {{0, 163, 7300412}, {1, 169, 6900917}}},
                    HostCase{"OtherUnits",
                             "board tvg 4 11 1.0\nboard r7 7 12 1.1\nwire 4 7\n",
                             {{4, 169, 11}, {7, 163, 12}}},
                    HostCase{"Empty", "# no boards in this host\n", {}},
                    HostCase{"TwoGrabbers",
                             "board r7 0 21 1.0\nboard tvg 1 22 1.0\nboard r7 2 23 1.0\n",
                             {{0, 163, 21}, {1, 169, 22}, {2, 163, 23}}},
                    HostCase{"OtherTypeCode",
                             "board 170 3 31 0.9\nboard 169 0 32 1.0\n",
                             {{3, 170, 31}, {0, 169, 32}}}),
    CaseName());

TEST(BoardLibrary, DefaultHostIsWrittenToTheStateDirectoryOnFirstUse) {
  PrivateHost host;
  int32_t count = 0;
  // The returned list is not needed here; the call is made for the host.conf it leaves behind.
  vorn_detect_boards(kAllTypes, &count, 0);
  EXPECT_THAT(ReadText(host.StateDir() + "/host.conf"), testing::HasSubstr("wire 1 0"));
  EXPECT_THAT(host.TemporaryLeftovers(), testing::IsEmpty());
}

TEST(BoardLibrary, EarlierListsStayValidWhenTheHostChanges) {
  PrivateHost host;
  host.DescribeHost("board r7 5 1 1.0\n");
  int32_t count = 0;
  vorn_board_info *first = vorn_detect_boards(kAllTypes, &count, 0);
  host.DescribeHost("board tvg 6 2 1.0\nboard tvg 8 3 1.0\n");
  vorn_board_info *second = vorn_detect_boards(kAllTypes, &count, 0);
  // The first list is read after the second call, so a library that reused one buffer for both
  // would fail here.
  EXPECT_EQ(Listed(first), (std::vector<Record>{{5, 163, 1}}));
  EXPECT_EQ(Listed(second), (std::vector<Record>{{6, 169, 2}, {8, 169, 3}}));
  EXPECT_EQ(count, 2);
}

// Sharing some bits with the mask is not enough to be listed. Against a mask of 169, type 163 has
// one bit outside it (163 & ~169 = 2), so the default host's board 0 is dropped.
TEST(BoardLibrary, TypeMaskLeavesOutTypesWithBitsOutsideIt) {
  PrivateHost host;
  int32_t count = 0;
  vorn_board_info *boards = vorn_detect_boards(VORN_BOARD_TYPE_TVG, &count, 0);
  EXPECT_EQ(Listed(boards), (std::vector<Record>{{1, 169, 6900917}}));
  EXPECT_EQ(count, 1);
}

TEST(BoardLibrary, MalformedHostListsNoBoardAndSaysWhy) {
  PrivateHost host;
  host.DescribeHost("board r7 zero 1 1.0\n");
  // Starting from 7 shows that the library itself writes the 0 checked below.
  int32_t count = 7;
  testing::internal::CaptureStderr();
  vorn_board_info *boards = vorn_detect_boards(kAllTypes, &count, 0);
  std::string said = testing::internal::GetCapturedStderr();
  // Malformed input gives a list holding just the end record, not a null pointer. The assertion is
  // fatal because the next line reads through the pointer.
  ASSERT_NE(boards, nullptr);
  EXPECT_EQ(boards[0].id, -1);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(said, testing::HasSubstr("error"));
  EXPECT_THAT(said, testing::HasSubstr("host.conf:1"));
}

}  // namespace
}  // namespace simboard_test
