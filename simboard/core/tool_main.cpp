#include "core/tool_main.h"

#include <cstdio>
#include <exception>

#include "core/error.h"
#include "core/journal.h"

namespace simboard {

namespace {

int report(const std::exception& failure, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "error: %s\n", failure.what());
  return status;
}

}  // namespace

int run_tool(const char* program, int argc, const char* const* argv, ToolBody body) {
  try {
    StateDir state = StateDir::open();
    append_to_journal(state, argc, argv);
    FaultPlan faults = FaultPlan::from_environment(program);
    faults.run_start_up_actions(state);
    return body(ToolContext{argc, argv, state, faults});
  } catch (const UsageError& failure) {
    return report(failure, kExitUsage);
  } catch (const std::exception& failure) {
    return report(failure, kExitFailure);
  }
}

}  // namespace simboard
