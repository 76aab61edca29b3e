#include "stream_log_writer.h"

#include "run_log_writer.h"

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
