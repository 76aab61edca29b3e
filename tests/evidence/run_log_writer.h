// The command runner's entries in a test's run log. Each writer does nothing
// when the log is not open.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "process/leftover_sweep.h"

// "\nRunning: " and every argument followed by one space.
void WriteAnnouncement(std::FILE *log, const char *const cmd[]);

// The announcement, on disk before the tool starts: even if the program is
// killed, the log shows what was running.
void WriteAnnouncementNow(std::FILE *log, const char *const cmd[]);

// Why a program could not be started.
void WriteStartFailure(std::FILE *log, const char *program, const std::string &reason);

// One line for each process a program left behind and that was stopped.
void WriteLeftovers(std::FILE *log, const char *program,
                    const std::vector<StoppedProcess> &leftovers);

// The two streams of a program, one named first.
struct StreamNames {
  const char *stream;
  const char *other_stream;
};

// After the output lines, in place of the result line: the line of one
// stream, whole, that holds a failure keyword which the logged lines miss
// because the other stream's output split it.
void WriteSplitLine(std::FILE *log, const char *program, StreamNames names,
                    const std::string &keyword, std::string_view line);

// One line for each daemon left running that held the process library's
// exit pipe of the program when it was reaped.
void WriteExitPipeHolders(std::FILE *log, const char *program,
                          const std::vector<StoppedProcess> &holders);

// In place of the result line when the run was interrupted while the
// program ran; flushed.
void WriteInterruptedLine(std::FILE *log, const char *program, double seconds);

// The last line of a test's log when the run was interrupted; flushed.
void WriteRunInterrupted(std::FILE *log, const std::string &text);

// Output lines as captured, NUL bytes included; a last line without a
// newline gets one.
void WriteOutputLines(std::FILE *log, std::string_view lines);

// The result line, then a flush: the log is complete up to each finished
// command even if the test program dies later.
void WriteResultLine(std::FILE *log, const char *program, int retval, double seconds);
