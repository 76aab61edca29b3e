#include "evidence/run_log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

struct RunLogFile {
  int fd;
  std::string path;
  std::FILE *stream = nullptr;
  bool reported = false;
};

// The descriptor under each open log's stream.
std::map<std::FILE *, int> open_logs;

void ReportOnce(RunLogFile &file, int error) {
  if (!file.reported) {
    file.reported = true;
    ADD_FAILURE() << "Could not write the run log " << file.path << ": " << std::strerror(error)
                  << ".";
  }
}

// The stream's write function: the count written, 0 on error. The C
// library calls it: nothing may unwind through it.
ssize_t WriteToFile(void *cookie, const char *bytes, size_t size) noexcept {
  auto &file = *static_cast<RunLogFile *>(cookie);
  size_t written = 0;
  while (written < size) {
    const ssize_t count = write(file.fd, bytes + written, size - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      ReportOnce(file, count < 0 ? errno : ENOSPC);
      break;
    }
    written += static_cast<size_t>(count);
  }
  return static_cast<ssize_t>(written);
}

// A log removed while it was written (its directory cleaned up, say) took
// the evidence with it, however well every write went.
void ReportIfRemoved(const RunLogFile &file) {
  struct stat status;
  if (fstat(file.fd, &status) == 0 && status.st_nlink == 0) {
    ADD_FAILURE() << "The run log " << file.path << " was removed during the test.";
  }
}

int CloseFile(void *cookie) noexcept {
  auto *file = static_cast<RunLogFile *>(cookie);
  open_logs.erase(file->stream);
  ReportIfRemoved(*file);
  const int closed = close(file->fd);
  if (closed != 0) {
    ReportOnce(*file, errno);
  }
  delete file;
  return closed;
}

}  // namespace

std::FILE *OpenRunLog(const std::string &path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return nullptr;
  }
  auto *file = new RunLogFile{fd, path};
  const cookie_io_functions_t functions = {nullptr, WriteToFile, nullptr, CloseFile};
  std::FILE *stream = fopencookie(file, "a", functions);
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    delete file;
    errno = error;
    return nullptr;
  }
  file->stream = stream;
  open_logs[stream] = fd;
  return stream;
}

int RunLogDescriptor(std::FILE *log) {
  const auto found = open_logs.find(log);
  return found == open_logs.end() ? -1 : found->second;
}
