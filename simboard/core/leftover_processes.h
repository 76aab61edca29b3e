// Processes a tool leaves running on purpose, each running `sleep SECONDS`:
// a helper that stays in the tool's session and process group, or a daemon
// in a session of its own that holds nothing of the tool. Neither is waited
// for. Both inherit the tool's signal dispositions, as a real `sleep &` would.
#pragma once

#include <sys/types.h>

namespace simboard {

enum class HelperOutput {
  inherited,  // the tool's own stdin, stdout and stderr: it holds the output open
  discarded,  // /dev/null on all three
};

// Throws ToolError when sleep cannot be started.
void StartHelperSleep(long long seconds, HelperOutput output);

// The classic way: fork, setsid, fork again, the middle process exits; the
// daemon has /dev/null as stdio, no other descriptor, and "/" as its working
// directory. Returns its pid; throws ToolError when it cannot be started.
pid_t StartDaemonSleep(long long seconds);

}  // namespace simboard
