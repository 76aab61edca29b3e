// The command runner's entries in a test's run log. Each writer does nothing
// when the log is not open.
#pragma once

#include <cstdio>
#include <string_view>

// "\nRunning: " and every argument followed by one space.
void WriteAnnouncement(std::FILE *log, const char *const cmd[]);

// Output lines as captured, NUL bytes included; a last line without a
// newline gets one.
void WriteOutputLines(std::FILE *log, std::string_view lines);

// The result line, then a flush: the log is complete up to each finished
// command even if the test program dies later.
void WriteResultLine(std::FILE *log, const char *program, int retval,
                     double seconds);
