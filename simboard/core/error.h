// Failures the simulated boards report: every tool prints one as
// "error: <what>" on stderr and exits with a non-zero status.
#pragma once

#include <stdexcept>
#include <string>

namespace simboard {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line the tool cannot accept; it gets its own exit status.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
};

// Throws ToolError "what: <system text of the current errno>".
[[noreturn]] void ThrowSystemError(const std::string &what);

}  // namespace simboard
