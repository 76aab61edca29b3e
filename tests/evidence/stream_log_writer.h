// The background stream's entries in a test's run log. Each writer does
// nothing when the log is not open.
#pragma once

#include <cstdio>
#include <string>

// The separator banner naming the foreground program, then the stream's
// command line like a command announcement.
void WriteStreamAnnouncement(std::FILE *log, const char *const cmd[]);

// How the stream ended, on a path where the procedure did not succeed or
// the stream misbehaved; flushed.
void WriteStreamEnd(std::FILE *log, const std::string &how_it_ended);

// How long the stream ran; its exit status is not examined.
void WriteStreamFinish(std::FILE *log, const char *program, double seconds);
