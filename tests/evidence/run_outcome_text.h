// The words added after the command runner's failure reports: why a
// program did not start, and how it ended when its status was not 0.
#pragma once

#include <string>
#include <string_view>

#include "process/foreground_run.h"

// "Could not start ./grab: No such file or directory (current directory:
// /lab/tools)." The current directory matters: the tools are found there.
std::string StartFailureMessage(const char *program, int start_error);

// A line feed and what the code of "Error running ... (errno code: N)."
// means: an exit status, a signal, the deadline (and why the tool still ran
// then: a helper holding its output, or a wait for its standard input).
std::string HowItEnded(const char *program, const ForegroundRun &run, int retval, int deadline_ms);

// A line feed and the output line that held a failure keyword, as the
// console can show it (ShownOnConsole), cut after 200 characters with a mark
// that says so.
std::string OffendingLineText(std::string_view line);

// Text with its control bytes escaped ("\r", "\x1B", a tab kept), so that
// the console shows them rather than obeys them.
std::string ShownOnConsole(std::string_view text);
