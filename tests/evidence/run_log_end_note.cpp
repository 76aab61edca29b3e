#include "evidence/run_log_end_note.h"

#include <atomic>

#include "evidence/run_log_file.h"
#include "process/handler_safe_end.h"
#include "process/run_end_note.h"

namespace {

std::atomic<int> log_descriptor{-1};

// A blank line first, as before every closing line of a log; a failed
// write is let go, as standard error has said it already.
void AppendToLog(const char *const texts[]) noexcept {
  const int fd = log_descriptor.load();
  if (fd < 0) {
    return;
  }
  constexpr const char *kBlankLine[] = {"\n", nullptr};
  WriteTexts(fd, kBlankLine);
  WriteTexts(fd, texts);
}

}  // namespace

void WriteRunEndNotesInto(std::FILE *log) {
  log_descriptor.store(log == nullptr ? -1 : RunLogDescriptor(log));
  SetRunEndNoteWriter(log == nullptr ? nullptr : AppendToLog);
}
