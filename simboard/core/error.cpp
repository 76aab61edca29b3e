#include "core/error.h"

#include <cerrno>
#include <cstring>

namespace simboard {

std::string with_system_text(const std::string& what, int errnum) {
  return what + ": " + std::strerror(errnum);
}

void throw_system_error(const std::string& what) {
  throw ToolError(with_system_text(what, errno));
}

}  // namespace simboard
