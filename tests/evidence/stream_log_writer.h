// The background stream's entries in a test's run log. Each writer does
// nothing when the log is not open.
#pragma once

#include <cstdio>
#include <string>

#include "evidence/bounded_capture.h"
#include "process/background_stream.h"

// The stream's two outputs as the fixture keeps them while it plays.
struct StreamOutput {
  BoundedCapture out;
  BoundedCapture err;
};

// Whether the log shows the standard error: a player may warn on it in
// every run, so only the log of a test that failed shows it.
enum class StandardError { kLeftOut, kShown };

// The separator banner naming the foreground program, then the stream's
// command line like a command announcement.
void WriteStreamAnnouncement(std::FILE *log, const char *const cmd[]);

// After the stop: its standard output as the log shows it, its standard
// error under a heading when asked for and there is any, and the processes
// it left behind; flushed.
void WriteStreamOutput(std::FILE *log, const BackgroundStream &stream, const StreamOutput &output,
                       StandardError standard_error);

// How the stream ended, on a path where the procedure did not succeed or
// the stream misbehaved; flushed.
void WriteStreamEnd(std::FILE *log, const std::string &how_it_ended);

// How long the stream ran; its exit status is not examined.
void WriteStreamFinish(std::FILE *log, const char *program, double seconds);
