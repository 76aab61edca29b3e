// A board tool run by hand in a scratch run directory, beside the program:
// a command line of a lab user's, as root or as another user, that hangs
// (the simulated tool's `hang` fault) so that it is still running when the
// program looks at the pair. Its process group is killed and reaped when the
// object goes, with whatever of the group the test adopted.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "scratch_run.h"

namespace e2e {

class HandRunTool {
 public:
  // argv runs in the run directory with the scratch environment; `as` is
  // AsUser(uid), or empty. `tool` is the tool that hangs.
  HandRunTool(const ScratchRun &scratch, const std::vector<std::string> &argv,
              const std::string &tool, const std::vector<std::string> &as = {});
  ~HandRunTool();
  HandRunTool(const HandRunTool &) = delete;
  HandRunTool &operator=(const HandRunTool &) = delete;

  // The process that runs the tool (the spawned one, or one it started),
  // once it runs; 0 when it never did.
  pid_t ToolPid() const { return tool_pid_; }

 private:
  pid_t pid_ = -1;
  pid_t tool_pid_ = 0;
};

}  // namespace e2e
