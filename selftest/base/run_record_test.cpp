// The run's record beside the pair's lock: what a run writes is read back
// whole, and nothing but a whole record of the same form is ever taken for
// one (a record cut short by a kill, a line of another kind, an old form).
#include <gtest/gtest.h>

#include "case_name.h"
#include "pair/run_record.h"

namespace {

RunRecord FullRecord() {
  RunRecord record;
  record.run = {{4242, 987654}, "0b1c2d3e-aaaa-bbbb-cccc-1234567890ab", 4200};
  record.children = {{{4250, 987700}, 3, true}, {{4251, 987701}, 4, false}};
  record.temp_dir =
      RecordedDirectory{"/tmp/with blanks/integ_test_zutvg_to_zur7-output-x", 65024, 1234567};
  return record;
}

TEST(RunRecord, IsReadBackWhole) {
  const RunRecord record = FullRecord();
  const std::optional<RunRecord> read = ParseRunRecord(FormatRunRecord(record));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(record.run.process, read->run.process);
  EXPECT_EQ(record.run.boot_id, read->run.boot_id);
  EXPECT_EQ(record.run.session, read->run.session);
  ASSERT_EQ(2u, read->children.size());
  EXPECT_EQ(record.children[0].process, read->children[0].process);
  EXPECT_EQ(3, read->children[0].number);
  EXPECT_TRUE(read->children[0].player);
  EXPECT_FALSE(read->children[1].player);
  ASSERT_TRUE(read->temp_dir.has_value());
  EXPECT_EQ(record.temp_dir->path, read->temp_dir->path);
  EXPECT_EQ(record.temp_dir->device, read->temp_dir->device);
  EXPECT_EQ(record.temp_dir->inode, read->temp_dir->inode);
}

TEST(RunRecord, WithoutChildrenOrDirectoryIsReadBack) {
  RunRecord record = FullRecord();
  record.children.clear();
  record.temp_dir.reset();
  const std::optional<RunRecord> read = ParseRunRecord(FormatRunRecord(record));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->children.empty());
  EXPECT_FALSE(read->temp_dir.has_value());
}

// A rewrite that a kill cut between its write and its truncation leaves the
// new record whole, then the old one's rest: the rest is not read.
TEST(RunRecord, WholeRecordFollowedByAnOldRestIsReadUpToItsEnd) {
  RunRecord shorter = FullRecord();
  shorter.children.pop_back();
  const std::string text = FormatRunRecord(shorter) + "child 9 9 9 tool\nend\n";
  const std::optional<RunRecord> read = ParseRunRecord(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(1u, read->children.size());
}

struct BrokenRecord : NamedCase {
  std::string text;
};

class NotARecord : public testing::TestWithParam<BrokenRecord> {};

TEST_P(NotARecord, IsNeverTakenForOne) {
  EXPECT_FALSE(ParseRunRecord(GetParam().text).has_value()) << GetParam().text;
}

std::string Whole() { return FormatRunRecord(FullRecord()); }

std::string Without(std::string text, const std::string &part) {
  return text.erase(text.find(part), part.size());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotARecord,
    testing::Values(
        BrokenRecord{{"Empty"}, ""},
        BrokenRecord{{"AnOlderFormPidAndDirectory"}, "4242\n/tmp/integ_x\n"},
        BrokenRecord{{"CutBeforeItsEnd"}, Without(Whole(), "end\n")},
        BrokenRecord{{"CutInALine"}, Whole().substr(0, Whole().find("child") + 9)},
        BrokenRecord{
            {"WithoutItsRun"},
            Without(Whole(), Whole().substr(Whole().find("run "),
                                            Whole().find("child") - Whole().find("run ")))},
        BrokenRecord{{"AnUnknownLine"}, Without(Whole(), "end\n") + "pid 1\nend\n"},
        BrokenRecord{{"AChildOfAnUnknownRole"},
                     Without(Whole(), "end\n") + "child 5 6 7 helper\nend\n"},
        BrokenRecord{{"ANegativePid"}, Without(Whole(), "end\n") + "child -1 6 7 tool\nend\n"},
        BrokenRecord{{"TwoDirectories"}, Without(Whole(), "end\n") + "temp 1 2 /tmp/other\nend\n"}),
    CaseName());

}  // namespace
