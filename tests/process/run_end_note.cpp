/*
 * Keeps the writer in an atomic pointer, so a handler can load it while the program replaces it.
 */
#include "process/run_end_note.h"

#include <atomic>

#include "process/handler_safe_end.h"

namespace {

std::atomic<RunEndNoteWriter> note_writer{nullptr};

}  // namespace

void SetRunEndNoteWriter(RunEndNoteWriter writer) noexcept { note_writer.store(writer); }

void WriteRunEndNote(const char *const texts[]) noexcept {
  WriteToStandardError(texts);
  // Loaded once: the pointer tested is the one called.
  if (const RunEndNoteWriter writer = note_writer.load()) {
    writer(texts);
  }
}
