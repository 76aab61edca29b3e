#include "process/start_failure_reason.h"

#include <fcntl.h>
#include <reproc/reproc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace {

bool Exists(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// The interpreter that the "#!" line of a regular file names: up to the
// first blank or the line's end.
std::optional<std::string> InterpreterOf(const char *program) {
  const int fd = open(program, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat status;
  char head[256];
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const ssize_t size = regular ? read(fd, head, sizeof head) : 0;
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
  std::optional<std::string> interpreter = InterpreterOf(program);
  if (!interpreter || Exists(*interpreter)) {
    return std::nullopt;
  }
  return interpreter;
}

// A script saved with Windows line ends names its interpreter with a
// carriage return at the end, which the kernel takes as part of the name.
std::string DescribeInterpreter(std::string interpreter) {
  if (interpreter.empty() || interpreter.back() != '\r') {
    return interpreter;
  }
  interpreter.pop_back();
  return interpreter + " with a carriage return (a Windows line end)";
}

}  // namespace

std::string StartFailureReason(const char *program, int start_error) {
  std::string reason = reproc_strerror(start_error);
  if (start_error == -ENOENT) {
    if (const std::optional<std::string> interpreter = MissingInterpreter(program)) {
      reason +=
          "; the file exists, its interpreter " + DescribeInterpreter(*interpreter) + " does not";
    }
  }
  return reason;
}
