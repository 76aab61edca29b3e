#include "evidence/run_log_writer.h"

void WriteAnnouncement(std::FILE *log, const char *const cmd[]) {
  if (log == nullptr) {
    return;
  }
  std::fprintf(log, "\nRunning: ");
  for (const char *const *argument = cmd; *argument != nullptr; ++argument) {
    std::fprintf(log, "%s ", *argument);
  }
  std::fprintf(log, "\n");
}

void WriteAnnouncementNow(std::FILE *log, const char *const cmd[]) {
  WriteAnnouncement(log, cmd);
  if (log != nullptr) {
    std::fflush(log);
  }
}

void WriteStartFailure(std::FILE *log, const char *program, const std::string &reason) {
  if (log != nullptr) {
    std::fprintf(log, "Could not start '%s': %s.\n", program, reason.c_str());
    std::fflush(log);
  }
}

void WriteLeftovers(std::FILE *log, const char *program,
                    const std::vector<StoppedProcess> &leftovers) {
  if (log == nullptr) {
    return;
  }
  for (const StoppedProcess &process : leftovers) {
    std::fprintf(log, "Stopped process %d left behind by '%s': %s\n", static_cast<int>(process.pid),
                 program, process.command_line.c_str());
  }
}

void WriteSplitLine(std::FILE *log, const char *program, StreamNames names,
                    const std::string &keyword, std::string_view line) {
  if (log == nullptr) {
    return;
  }
  std::fprintf(log, "Failure case '%s' is in this line of the %s of '%s', split above by its %s: ",
               keyword.c_str(), names.stream, program, names.other_stream);
  WriteOutputLines(log, line);
}

void WriteExitPipeHolders(std::FILE *log, const char *program,
                          const std::vector<StoppedProcess> &holders) {
  if (log == nullptr) {
    return;
  }
  for (const StoppedProcess &process : holders) {
    std::fprintf(log, "Left running process %d, which holds the exit pipe of '%s': %s\n",
                 static_cast<int>(process.pid), program, process.command_line.c_str());
  }
}

void WriteInterruptedLine(std::FILE *log, const char *program, double seconds) {
  if (log != nullptr) {
    std::fprintf(log, "\nCommand '%s' INTERRUPTED after %.3f seconds.\n", program, seconds);
    std::fflush(log);
  }
}

void WriteRunInterrupted(std::FILE *log, const std::string &text) {
  if (log != nullptr) {
    std::fprintf(log, "\n%s.\n", text.c_str());
    std::fflush(log);
  }
}

void WriteOutputLines(std::FILE *log, std::string_view lines) {
  if (log == nullptr || lines.empty()) {
    return;
  }
  std::fwrite(lines.data(), 1, lines.size(), log);
  if (lines.back() != '\n') {
    std::fputc('\n', log);
  }
}

void WriteResultLine(std::FILE *log, const char *program, int retval, double seconds) {
  if (log == nullptr) {
    return;
  }
  if (retval == 0) {
    std::fprintf(log, "\nCommand '%s' finished after %.3f seconds, exit %d.\n", program, seconds,
                 retval);
  } else {
    std::fprintf(log, "\nCommand '%s' FAILED after %.3f seconds, exit %d.\n", program, seconds,
                 retval);
  }
  std::fflush(log);
}
