// The journal of tool invocations: one line per run in <state>/journal.log,
// the argument vector joined by TAB, with '\\', TAB and newline inside an
// argument written as \\, \t and \n.
#pragma once

#include <string>

#include "core/state_dir.h"

namespace simboard {

constexpr const char kJournalFileName[] = "journal.log";

// One write on an append-only descriptor, so lines of tools running at the
// same time never mix.
void AppendToJournal(const StateDir &state, int argc, const char *const *argv);

}  // namespace simboard
