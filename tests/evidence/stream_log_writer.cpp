#include "evidence/stream_log_writer.h"

#include "evidence/run_log_writer.h"

void WriteStreamAnnouncement(std::FILE *log, const char *const cmd[]) {
  if (log == nullptr) {
    return;
  }
  std::fputs(
      "\n--- --- --- --- --- --- --- --- --- --- --- ---\n\n"
      "(in the background [i.e. alongside] 'grab') \n",
      log);
  WriteAnnouncement(log, cmd);
}

void WriteStreamOutput(std::FILE *log, const BackgroundStream &stream, const StreamOutput &output,
                       StandardError standard_error) {
  if (log == nullptr) {
    return;
  }
  output.out.WriteTo(log, "standard output");
  std::fputc('\n', log);
  if (standard_error == StandardError::kShown && !output.err.empty()) {
    std::fprintf(log, "Standard error of '%s':\n", stream.program());
    output.err.WriteTo(log, "standard error");
    std::fputc('\n', log);
  }
  WriteLeftovers(log, stream.program(), stream.leftovers());
  WriteExitPipeHolders(log, stream.program(), stream.exit_pipe_holders());
  std::fflush(log);
}

void WriteStreamFinish(std::FILE *log, const char *program, double seconds) {
  if (log != nullptr) {
    std::fprintf(log, "\nCommand '%s' finished after %.3f seconds.\n", program, seconds);
  }
}

void WriteStreamEnd(std::FILE *log, const std::string &how_it_ended) {
  if (log != nullptr) {
    std::fprintf(log, "%s.\n", how_it_ended.c_str());
    std::fflush(log);
  }
}
