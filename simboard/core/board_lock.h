// Keeps a board for one process: a second player on one simulator output,
// or a second capture on one grabber input, is refused. The kernel drops the
// lock when its process ends, however it ends.
#pragma once

#include <string>

#include "core/unique_fd.h"

namespace simboard {

class BoardLock {
 public:
  // Throws ToolError "<board> is busy" when another process holds it.
  BoardLock(const std::string &path, const std::string &board);

 private:
  UniqueFd fd_;
};

}  // namespace simboard
