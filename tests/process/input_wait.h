// A tool that waits to read its standard input waits for ever: the program
// writes nothing to it. At the deadline this tells whether that is why the
// tool still runs.
#pragma once

#include <sys/types.h>

#include <optional>

// The process of tool's subtree (the tool itself first) that is blocked
// reading the pipe that is the tool's standard input, if there is one.
std::optional<pid_t> ReaderOfStandardInput(pid_t tool);
