/*
 * Records one tool run as a single line, built completely in memory before it goes to
 * AppendToFile.
 */
#include "core/journal.h"

#include "core/files.h"

namespace simboard {

namespace {

void AppendEscaped(std::string &line, const char *argument) {
  for (const char *c = argument; *c; ++c) {
    // The backslash is escaped as well, so an argument holding a backslash and a t stays distinct
    // from one holding a real tab.
    if (*c == '\\') {
      line += "\\\\";
    } else if (*c == '\t') {
      line += "\\t";
    } else if (*c == '\n') {
      line += "\\n";
    } else {
      line += *c;
    }
  }
}

std::string JournalLine(int argc, const char *const *argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) {
      line += '\t';
    }
    AppendEscaped(line, argv[i]);
  }
  return line + '\n';
}

}  // namespace

void AppendToJournal(const StateDir &state, int argc, const char *const *argv) {
  AppendToFile(state.File(kJournalFileName), JournalLine(argc, argv));
}

}  // namespace simboard
