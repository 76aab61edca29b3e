// The run log's stream: appended to, never inherited by a tool, and every
// write checked. Evidence that silently fails to reach the disk would let a
// test pass without its log, so the first failed write (or flush, or close)
// of a log fails the running test once, naming the file and the error; so
// does a log that no longer has a name on disk when it is closed.
#pragma once

#include <cstdio>
#include <string>

// Null, with errno set, when the file cannot be opened.
std::FILE *OpenRunLog(const std::string &path);

// The descriptor under an open run log's stream (appending), for a writer
// that may not use the stream; -1 for any other stream.
int RunLogDescriptor(std::FILE *log);
