// What the tools keep in the host's state directory: one journal line per
// run, a default host that tools starting together create once, and where
// the directory is when nothing names it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "capture_steps.h"

namespace simboard_test {
namespace {

TEST(ToolState, ToolsStartingTogetherShareOneNewDefaultHost) {
  PrivateHost host;
  std::vector<std::unique_ptr<BackgroundTool>> tools;
  for (int i = 0; i < 8; ++i) {
    tools.push_back(std::make_unique<BackgroundTool>("fwinfo", std::vector<std::string>{"-u", "0"},
                                                     host.WorkFile("fwinfo" + std::to_string(i))));
  }
  for (auto &tool : tools) {
    ToolRun run = tool->Result();
    ExpectCleanSuccess(run, "fwinfo");
    EXPECT_THAT(run.out, testing::HasSubstr("R7 frame grabber"));
  }
  EXPECT_EQ(host.Journal().size(), 8u);
  EXPECT_THAT(host.TemporaryLeftovers(), testing::IsEmpty());
}

TEST(ToolState, JournalKeepsRefusedCallsAndEscapesSeparators) {
  PrivateHost host;
  ToolRun run = RunTool("grab", {"-u", "0\t1", "a\\b\nc", ""});
  EXPECT_NE(run.exit_code, 0);
  std::string journal = ReadText(host.StateDir() + "/journal.log");
  EXPECT_EQ(journal, ToolPath("grab") + "\t-u\t0\\t1\ta\\\\b\\nc\t\n");
}

TEST(ToolState, HostDirectoryThatCannotBeMadeIsAnError) {
  PrivateHost host;
  ::setenv("SIMBOARD_HOST_DIR", host.WorkFile("missing/parent").c_str(), 1);
  ToolRun run = RunTool("fwinfo", {"-u", "0"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_THAT(run.err, testing::StartsWith("error: cannot create host directory "));
}

// Without SIMBOARD_HOST_DIR the state is where the tool runs, not beside
// the tool: an installed program's directory is not the user's to write.
TEST(ToolState, HostDirectoryDefaultsToTheCurrentDirectory) {
  PrivateHost host;
  ::unsetenv("SIMBOARD_HOST_DIR");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(host.WorkFile(""));
  ToolRun run = RunTool("fwinfo", {"-u", "0"});
  std::filesystem::current_path(previous);
  ExpectCleanSuccess(run, "fwinfo");
  EXPECT_TRUE(FileExists(host.WorkFile("simhost/host.conf")));
  EXPECT_EQ(ReadText(host.WorkFile("simhost/journal.log")), ToolPath("fwinfo") + "\t-u\t0\n");
  EXPECT_FALSE(FileExists(host.StateDir()));
}

}  // namespace
}  // namespace simboard_test
