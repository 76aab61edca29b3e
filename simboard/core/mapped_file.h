// A shared, writable mapping of a whole file, unmapped on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace simboard {

class MappedFile {
 public:
  MappedFile(int fd, std::size_t size, const std::string &what);
  ~MappedFile();
  MappedFile(MappedFile &&other) noexcept;
  MappedFile &operator=(MappedFile &&) = delete;
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  std::uint8_t *Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  std::uint8_t *data_;
  std::size_t size_;
};

}  // namespace simboard
