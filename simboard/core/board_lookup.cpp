#include "core/board_lookup.h"

#include "core/error.h"

namespace simboard {

std::vector<const Board*> require_boards_at(const HostDescription& host,
                                            std::int32_t unit) {
  std::vector<const Board*> there = host.at_unit(unit);
  if (there.empty())
    throw UsageError("no board is installed at unit " + std::to_string(unit));
  return there;
}

const Board& require_board(const HostDescription& host, std::int32_t unit,
                           std::uint32_t type) {
  if (const Board* board = host.find(type, unit)) return *board;
  std::vector<const Board*> there = require_boards_at(host, unit);
  throw UsageError("wrong board at unit " + std::to_string(unit) + ": " +
                   board_type_name(there.front()->type) + ", where " +
                   board_type_name(type) + " is needed");
}

}  // namespace simboard
