/*
 * Writes a command's entry in the log in three steps: announcement, captured output, result.
 */
#include "run_log_writer.h"

void WriteAnnouncement(std::FILE *log, const char *const cmd[]) {
  if (log == nullptr) {
    return;
  }
  std::fprintf(log, "\nRunning: ");
  // The array must end in a null pointer, which is what stops the loop.
  for (const char *const *argument = cmd; *argument != nullptr; ++argument) {
    std::fprintf(log, "%s ", *argument);
  }
  std::fprintf(log, "\n");
}

void WriteOutputLines(std::FILE *log, std::string_view lines) {
  if (log == nullptr || lines.empty()) {
    return;
  }
  // Written by length, since "%s" would stop at the first NUL byte.
  std::fwrite(lines.data(), 1, lines.size(), log);
  if (lines.back() != '\n') {
    std::fputc('\n', log);
  }
}

void WriteResultLine(std::FILE *log, const char *program, int retval,
                     double seconds) {
  if (log == nullptr) {
    return;
  }
  // Only exit status 0 reads as "finished"; any other value, negative ones included, reads as
  // "FAILED".
  std::fprintf(log, "\nCommand '%s' %s after %.3f seconds, exit %d.\n",
               program, retval == 0 ? "finished" : "FAILED", seconds, retval);
  std::fflush(log);
}
