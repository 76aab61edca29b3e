/*
 * Writes the background stream's entries in order: banner and command line, output chunks as they
 * arrive, a closing newline, then the running time.
 */
#include "stream_log_writer.h"

#include "run_log_writer.h"

void WriteStreamAnnouncement(std::FILE *log, const char *const cmd[]) {
  if (log == nullptr) {
    return;
  }
  std::fputs("\n--- --- --- --- --- --- --- --- --- --- --- ---\n\n"
             "(in the background [i.e. alongside] 'grab') \n",
             log);
  WriteAnnouncement(log, cmd);
}

void WriteStreamOutput(std::FILE *log, const std::uint8_t *bytes, std::size_t size) {
  if (log == nullptr) {
    return;
  }
  // Chunks are raw bytes that may stop in the middle of a line, so no newline is added here;
  // WriteStreamOutputEnd adds one after the last.
  std::fwrite(bytes, 1, size, log);
  std::fflush(log);
}

void WriteStreamOutputEnd(std::FILE *log) {
  if (log != nullptr) {
    std::fputc('\n', log);
  }
}

void WriteStreamFinish(std::FILE *log, const char *program, double seconds) {
  if (log != nullptr) {
    std::fprintf(log, "\nCommand '%s' finished after %.3f seconds.\n", program, seconds);
  }
}
