#include "core/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/error.h"
#include "core/files.h"
#include "core/unique_fd.h"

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
  std::string path = state.file(kJournalFileName);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) throw_system_error("cannot open " + path);
  write_all(fd.get(), journal_line(argc, argv), path);
}

}  // namespace simboard
