#include "evidence/run_log_end_note.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "evidence/run_log_file.h"
#include "process/run_end_note.h"

namespace {

std::atomic<int> log_descriptor{-1};

void WriteBytes(int fd, const char *text) noexcept {
  const ssize_t ignored = write(fd, text, std::strlen(text));
  static_cast<void>(ignored);  // standard error has said it already
}

// A blank line first, as before every closing line of a log.
void AppendToLog(const char *const texts[]) noexcept {
  const int fd = log_descriptor.load();
  if (fd < 0) {
    return;
  }
  WriteBytes(fd, "\n");
  for (const char *const *text = texts; *text != nullptr; ++text) {
    WriteBytes(fd, *text);
  }
}

}  // namespace

void WriteRunEndNotesInto(std::FILE *log) {
  log_descriptor.store(log == nullptr ? -1 : RunLogDescriptor(log));
  SetRunEndNoteWriter(log == nullptr ? nullptr : AppendToLog);
}
