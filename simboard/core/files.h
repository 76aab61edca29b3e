// File helpers for state shared by processes that may start at the same
// time: a file appears complete or not at all, and a failure leaves no
// temporary file behind.
#pragma once

#include <string>
#include <string_view>

#include "core/unique_fd.h"

namespace simboard {

std::string ReadFile(const std::string &path);

// Writes every byte, retrying after interruptions and short writes.
void WriteAll(int fd, std::string_view data, const std::string &what);

// Appends data to path (made if missing) in one write on a descriptor opened
// for appending, so the lines of processes writing at once never mix.
void AppendToFile(const std::string &path, std::string_view data);

// Replaces path with content in one step (temporary file, then rename).
void WriteFileAtomically(const std::string &path, std::string_view content);

// Creates path with content unless it exists; returns false if it did.
bool CreateFileIfAbsent(const std::string &path, std::string_view content);

// A new file beside final_path, removed on destruction unless it was moved
// into place.
class TempFile {
 public:
  explicit TempFile(const std::string &final_path);
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  int Fd() const { return fd_.Get(); }
  void Write(std::string_view data);
  void RenameIntoPlace();
  bool LinkIntoPlace();

 private:
  std::string final_path_;
  std::string path_;
  UniqueFd fd_;
  bool placed_ = false;
};

}  // namespace simboard
