// Durations as the run log shows them: whole milliseconds, in seconds.
#pragma once

#include <chrono>

// Truncates (never rounds) to the millisecond, so 1.2349 s reads 1.234.
inline double ElapsedSeconds(std::chrono::steady_clock::duration elapsed) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return static_cast<double>(milliseconds) / 1000.0;
}
