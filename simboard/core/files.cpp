#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/error.h"

namespace simboard {

std::string read_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw_system_error("cannot open " + path);
  std::string content;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw_system_error("cannot read " + path);
    if (got == 0) return content;
    content.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

void write_all(int fd, std::string_view data, const std::string& what) {
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw_system_error("cannot write " + what);
    data.remove_prefix(static_cast<std::size_t>(put));
  }
}

void append_to_file(const std::string& path, std::string_view data) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) throw_system_error("cannot open " + path);
  write_all(fd.get(), data, path);
}

void write_file_atomically(const std::string& path, std::string_view content) {
  TempFile file(path);
  file.write(content);
  file.rename_into_place();
}

bool create_file_if_absent(const std::string& path, std::string_view content) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return false;
  TempFile file(path);
  file.write(content);
  return file.link_into_place();
}

TempFile::TempFile(const std::string& final_path)
    : final_path_(final_path), path_(final_path + ".tmp.XXXXXX") {
  fd_ = UniqueFd(::mkostemp(path_.data(), O_CLOEXEC));
  if (!fd_.valid()) throw_system_error("cannot create a file beside " + final_path);
  ::fchmod(fd_.get(), 0644);
}

TempFile::~TempFile() {
  fd_.reset();
  if (!placed_) ::unlink(path_.c_str());
}

void TempFile::write(std::string_view data) { write_all(fd_.get(), data, path_); }

void TempFile::rename_into_place() {
  fd_.reset();
  if (::rename(path_.c_str(), final_path_.c_str()) != 0)
    throw_system_error("cannot create " + final_path_);
  placed_ = true;
}

bool TempFile::link_into_place() {
  fd_.reset();
  if (::link(path_.c_str(), final_path_.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  throw_system_error("cannot create " + final_path_);
}

}  // namespace simboard
