// What the tools keep in the host's state directory: one journal line per
// run, and a default host that tools starting together create once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "capture_steps.h"

namespace simboard_test {
namespace {

TEST(ToolState, ToolsStartingTogetherShareOneNewDefaultHost) {
  PrivateHost host;
  std::vector<std::unique_ptr<BackgroundTool>> tools;
  for (int i = 0; i < 8; ++i)
    tools.push_back(std::make_unique<BackgroundTool>(
        "fwinfo", std::vector<std::string>{"-u", "0"}, host.work_file("fwinfo" + std::to_string(i))));
  for (auto& tool : tools) {
    ToolRun run = tool->result();
    expect_clean_success(run, "fwinfo");
    EXPECT_THAT(run.out, testing::HasSubstr("R7 frame grabber"));
  }
  EXPECT_EQ(host.journal().size(), 8u);
  EXPECT_THAT(host.temporary_leftovers(), testing::IsEmpty());
}

TEST(ToolState, JournalKeepsRefusedCallsAndEscapesSeparators) {
  PrivateHost host;
  ToolRun run = run_tool("grab", {"-u", "0\t1", "a\\b\nc", ""});
  EXPECT_NE(run.exit_code, 0);
  std::string journal = read_text(host.state_dir() + "/journal.log");
  EXPECT_EQ(journal, tool_path("grab") + "\t-u\t0\\t1\ta\\\\b\\nc\t\n");
}

TEST(ToolState, HostDirectoryThatCannotBeMadeIsAnError) {
  PrivateHost host;
  ::setenv("SIMBOARD_HOST_DIR", host.work_file("missing/parent").c_str(), 1);
  ToolRun run = run_tool("fwinfo", {"-u", "0"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_THAT(run.err, testing::StartsWith("error: cannot create host directory "));
}

}  // namespace
}  // namespace simboard_test
