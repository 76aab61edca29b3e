/*
 * Runs a tool's body after the shared set-up and maps exceptions to exit statuses. The state
 * directory is opened first because the journal and the start-up actions both need it.
 */
#include "core/tool_main.h"

#include <cstdio>
#include <exception>

#include "core/error.h"
#include "core/journal.h"

namespace simboard {

namespace {

int Report(const std::exception &failure, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "error: %s\n", failure.what());
  return status;
}

}  // namespace

int RunTool(const char *program, int argc, const char *const *argv, ToolBody body) {
  try {
    StateDir state = StateDir::Open();
    AppendToJournal(state, argc, argv);
    FaultPlan faults = FaultPlan::FromEnvironment(program);
    faults.RunStartUpActions(state);
    return body(ToolContext{argc, argv, state, faults});
  } catch (const UsageError &failure) {
    return Report(failure, kExitUsage);
  } catch (const std::exception &failure) {
    return Report(failure, kExitFailure);
  }
}

}  // namespace simboard
