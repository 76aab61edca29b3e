#include "run_outcome_text.h"

#include <fcntl.h>
#include <reproc/reproc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string_view>

namespace {

bool Exists(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// The interpreter a "#!" line names: up to the first blank or line end.
std::optional<std::string> InterpreterOf(const char *program) {
  const int fd = open(program, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  char head[256];
  const ssize_t size = read(fd, head, sizeof head);
  close(fd);
  const std::string_view text(head, size > 0 ? static_cast<size_t>(size) : 0);
  if (text.substr(0, 2) != "#!") {
    return std::nullopt;
  }
  const size_t begin = text.find_first_not_of(" \t", 2);
  if (begin == std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(text.substr(begin, text.find_first_of(" \t\n", begin) - begin));
}

// "No such file or directory" for a program that is there: the kernel did
// not find the interpreter its "#!" line names.
std::optional<std::string> MissingInterpreter(const char *program) {
  if (!Exists(program)) {
    return std::nullopt;
  }
  std::optional<std::string> interpreter = InterpreterOf(program);
  if (!interpreter || Exists(*interpreter)) {
    return std::nullopt;
  }
  return interpreter;
}

}  // namespace

std::string StartFailureReason(const char *program, int start_error) {
  std::string reason = reproc_strerror(start_error);
  if (start_error == -ENOENT) {
    if (const std::optional<std::string> interpreter = MissingInterpreter(program)) {
      reason += "; the file exists, its interpreter " + *interpreter + " does not";
    }
  }
  return reason;
}

std::string StartFailureMessage(const char *program, int start_error) {
  char directory[4096] = {};
  const bool known = getcwd(directory, sizeof directory) != nullptr;
  return std::string("Could not start ") + program + ": " +
         StartFailureReason(program, start_error) +
         " (current directory: " + (known ? directory : "unknown") + ").";
}

std::string HowItEnded(const char *program, const ForegroundRun &run, int retval, int deadline_ms) {
  std::ostringstream text;
  text << "\n" << program;
  if (run.stopped_at_deadline) {
    text << " was stopped at its " << deadline_ms / 1000.0 << " s deadline.";
  } else if (retval == REPROC_ENOMEM) {
    text << " printed more than the memory could hold.";
  } else if (retval < 0) {
    text << " could not be run to its end: " << reproc_strerror(retval) << ".";
  } else {
    text << " " << DescribeEnd(run.end) << ".";
  }
  return text.str();
}
