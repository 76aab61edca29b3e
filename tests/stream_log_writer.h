// The background stream's entries in a test's run log. Each writer does
// nothing when the log is not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The separator banner naming the foreground program, then the stream's
// command line like a command announcement.
void WriteStreamAnnouncement(std::FILE *log, const char *const cmd[]);

// A chunk of the stream's standard output as read, flushed at once.
void WriteStreamOutput(std::FILE *log, const std::uint8_t *bytes, std::size_t size);

// Closes the copied output with a newline.
void WriteStreamOutputEnd(std::FILE *log);

// How long the stream ran; its exit status is not examined.
void WriteStreamFinish(std::FILE *log, const char *program, double seconds);
