// What every board tool does around its own work: journal the invocation,
// apply SIMBOARD_FAULT, and turn a failure into "error: ..." on stderr.
#pragma once

#include "core/fault_plan.h"
#include "core/state_dir.h"

namespace simboard {

// Exit statuses of a failed tool.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct ToolContext {
  int argc;
  const char *const *argv;
  const StateDir &state;
  const FaultPlan &faults;
};

using ToolBody = int (*)(const ToolContext &context);

// program is the tool's own name, which SIMBOARD_FAULT items refer to.
int RunTool(const char *program, int argc, const char *const *argv, ToolBody body);

}  // namespace simboard
