// The check every board tool makes first: its unit holds a board of its type.
#pragma once

#include <cstdint>
#include <vector>

#include "core/host_description.h"

namespace simboard {

// The boards at a unit, of any type; throws UsageError when there are none.
std::vector<const Board *> RequireBoardsAt(const HostDescription &host, std::int32_t unit);

// Throws UsageError naming what is at the unit instead.
const Board &RequireBoard(const HostDescription &host, std::int32_t unit, std::uint32_t type);

}  // namespace simboard
