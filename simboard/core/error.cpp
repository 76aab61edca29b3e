/*
 * Adds the system's text for errno to a ToolError message.
 */
#include "core/error.h"

#include <cerrno>
#include <cstring>

namespace simboard {

void ThrowSystemError(const std::string &what) {
  throw ToolError(what + ": " + std::strerror(errno));
}

}  // namespace simboard
