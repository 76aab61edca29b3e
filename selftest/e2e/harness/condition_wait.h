// Waiting for something a scenario can only look at, not be told of: a line
// in a file, a process's end, a signal taken.
#pragma once

#include <chrono>
#include <functional>

namespace e2e {

// Long enough for any step of a run on a loaded machine; reaching it means
// the step never came.
constexpr std::chrono::seconds kPatience{30};

// Looks every few milliseconds until condition() holds; false when the
// limit passed first.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = kPatience);

}  // namespace e2e
