// SIMBOARD_FAULT: misbehaviour on purpose, for testing what drives the
// tools. A list of program:action[=value] items separated by ';'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace simboard {

constexpr const char kFaultVariable[] = "SIMBOARD_FAULT";

enum class FaultAction {
  exit_status,        // exit=N
  stdout_line,        // stdout=TEXT
  stderr_line,        // stderr=TEXT
  spew_stdout,        // spew=BYTES
  spew_stderr,        // spew-err=BYTES
  hang,               // hang
  ignore_term,        // ignore-term
  early_exit,         // early-exit[=N] (tvgplay)
  early_signal,       // early-signal=N (tvgplay)
  die_by_signal,      // signal=N
  no_list,            // no-list (mkframes)
  leave_child,        // leave-child=SECONDS
  leave_quiet_child,  // leave-quiet-child=SECONDS
  daemon,             // daemon=SECONDS
};

struct Fault {
  std::string program;
  FaultAction action;
  std::string text;  // stdout=, stderr=
  // exit=, spew=, spew-err=, signal=, early-exit= (0 without a value),
  // early-signal=, and the seconds of leave-child=, leave-quiet-child=, daemon=
  long long number = 0;
};

// Every item of the variable, in order; throws ToolError for a malformed one.
std::vector<Fault> ParseFaults(std::string_view items);

}  // namespace simboard
