/*
 * Finds boards by unit and type, and turns a miss into a UsageError that tells an empty unit from
 * one holding another type.
 */
#include "core/board_lookup.h"

#include "core/error.h"

namespace simboard {

std::vector<const Board *> RequireBoardsAt(const HostDescription &host, std::int32_t unit) {
  std::vector<const Board *> there = host.AtUnit(unit);
  if (there.empty()) {
    throw UsageError("no board is installed at unit " + std::to_string(unit));
  }
  return there;
}

const Board &RequireBoard(const HostDescription &host, std::int32_t unit, std::uint32_t type) {
  if (const Board *board = host.Find(type, unit)) {
    return *board;
  }
  // Nothing of the wanted type is here. This call throws when the unit is empty, so there has at
  // least one element and front() is valid below.
  std::vector<const Board *> there = RequireBoardsAt(host, unit);
  throw UsageError("wrong board at unit " + std::to_string(unit) + ": " +
                   BoardTypeName(there.front()->type) + ", where " + BoardTypeName(type) +
                   " is needed");
}

}  // namespace simboard
