// The board list of the simulated host. Each call reads the host description
// anew, so a process sees the host as it is now; every list handed out stays
// valid until the process ends, as callers never release it.
#include <cstddef>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "core/host_description.h"
#include "core/state_dir.h"
#include "tarq/vorn_boards.h"

static_assert(sizeof(vorn_board_info) == 20, "five 32-bit words");
static_assert(offsetof(vorn_board_info, id) == 8, "id is the third word");
static_assert(offsetof(vorn_board_info, type) == 12, "type is the fourth word");

namespace {

constexpr vorn_board_info kEndRecord{0, 0, -1, 0, 0};

// A board is listed when its type code has no bit outside the mask.
bool Selected(std::uint32_t type, std::uint32_t type_mask) { return (type & ~type_mask) == 0; }

std::vector<vorn_board_info> BoardsOfHost(std::uint32_t type_mask) {
  simboard::HostDescription host = simboard::StateDir::Open().ReadHost();
  std::vector<vorn_board_info> list;
  for (std::size_t i = 0; i < host.boards.size(); ++i) {
    const simboard::Board &board = host.boards[i];
    if (Selected(board.type, type_mask)) {
      list.push_back({0, static_cast<std::uint32_t>(i), board.unit, board.type, board.serial});
    }
  }
  return list;
}

vorn_board_info *KeepUntilExit(std::vector<vorn_board_info> list) {
  static std::mutex guard;
  static auto *lists = new std::deque<std::vector<vorn_board_info>>;
  std::lock_guard<std::mutex> lock(guard);
  lists->push_back(std::move(list));
  return lists->back().data();
}

}  // namespace

extern "C" vorn_board_info *vorn_detect_boards(std::uint32_t type_mask, std::int32_t *count,
                                               std::int32_t /*flags: none defined*/) {
  static vorn_board_info no_boards = kEndRecord;
  try {
    std::vector<vorn_board_info> list = BoardsOfHost(type_mask);
    if (count) {
      *count = static_cast<std::int32_t>(list.size());
    }
    list.push_back(kEndRecord);
    return KeepUntilExit(std::move(list));
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "error: board detection: %s\n", failure.what());
  } catch (...) {
    // No exception may cross the C interface into the caller.
    std::fprintf(stderr, "error: board detection: unexpected failure\n");
  }
  if (count) {
    *count = 0;
  }
  return &no_boards;
}
