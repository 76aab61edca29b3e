#include "core/journal.h"

#include "core/files.h"

namespace simboard {

namespace {

void append_escaped(std::string& line, const char* argument) {
  for (const char* c = argument; *c; ++c) {
    if (*c == '\\') line += "\\\\";
    else if (*c == '\t') line += "\\t";
    else if (*c == '\n') line += "\\n";
    else line += *c;
  }
}

std::string journal_line(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += '\t';
    append_escaped(line, argv[i]);
  }
  return line + '\n';
}

}  // namespace

void append_to_journal(const StateDir& state, int argc, const char* const* argv) {
  append_to_file(state.file(kJournalFileName), journal_line(argc, argv));
}

}  // namespace simboard
