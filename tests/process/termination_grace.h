// How long a program asked to terminate may take before it is killed. The
// command runner, the background stream and its clean-up all use it.
#pragma once

constexpr int kTerminateGraceMs = 3000;
