// The run's last words (WriteRunEndNote) at the end of the running test's
// log. They may come from a signal handler, which must not touch the log's C
// stream: they go to its descriptor, which appends them after whatever the
// stream had written out by then.
#pragma once

#include <cstdio>

// The log (opened by OpenRunLog) that receives them from now on; nullptr
// before the log closes.
void WriteRunEndNotesInto(std::FILE *log);
