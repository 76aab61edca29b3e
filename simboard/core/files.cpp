/*
 * Reads, writes and appends files through raw descriptors and throws ToolError when a system call
 * fails. TempFile collects content under a unique name beside the target, so the final path never
 * shows a half-written file. RenameIntoPlace then replaces whatever is there, while LinkIntoPlace
 * refuses to.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/error.h"

namespace simboard {

std::string ReadFile(const std::string &path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    ThrowSystemError("cannot open " + path);
  }
  std::string content;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    ssize_t got = ::read(fd.Get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      ThrowSystemError("cannot read " + path);
    }
    if (got == 0) {
      return content;
    }
    content.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

void WriteAll(int fd, std::string_view data, const std::string &what) {
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0) {
      ThrowSystemError("cannot write " + what);
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
}

void AppendToFile(const std::string &path, std::string_view data) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.Valid()) {
    ThrowSystemError("cannot open " + path);
  }
  WriteAll(fd.Get(), data, path);
}

void WriteFileAtomically(const std::string &path, std::string_view content) {
  TempFile file(path);
  file.Write(content);
  file.RenameIntoPlace();
}

bool CreateFileIfAbsent(const std::string &path, std::string_view content) {
  struct stat status {};
  // This check only saves making a temporary file. When two processes both get past it, the link
  // in LinkIntoPlace decides which one creates the path.
  if (::stat(path.c_str(), &status) == 0) {
    return false;
  }
  TempFile file(path);
  file.Write(content);
  return file.LinkIntoPlace();
}

// The temporary file sits in the target's directory because rename and link cannot cross
// filesystems. mkostemp overwrites the X characters in path_ with the name it chose.
TempFile::TempFile(const std::string &final_path)
    : final_path_(final_path), path_(final_path + ".tmp.XXXXXX") {
  fd_ = UniqueFd(::mkostemp(path_.data(), O_CLOEXEC));
  if (!fd_.Valid()) {
    ThrowSystemError("cannot create a file beside " + final_path);
  }
  ::fchmod(fd_.Get(), 0644);
}

TempFile::~TempFile() {
  fd_.Reset();
  if (!placed_) {
    ::unlink(path_.c_str());
  }
}

void TempFile::Write(std::string_view data) { WriteAll(fd_.Get(), data, path_); }

void TempFile::RenameIntoPlace() {
  fd_.Reset();
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) {
    ThrowSystemError("cannot create " + final_path_);
  }
  // The temporary name is gone now, so the destructor must not unlink it.
  placed_ = true;
}

bool TempFile::LinkIntoPlace() {
  fd_.Reset();
  if (::link(path_.c_str(), final_path_.c_str()) == 0) {
    // placed_ stays false here: link adds a second name, and the destructor removes the temporary
    // one while the content lives on under the final name.
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  ThrowSystemError("cannot create " + final_path_);
}

}  // namespace simboard
