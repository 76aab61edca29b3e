// fwinfo -u UNIT: prints what identifies the boards at a unit.
#include <cstdio>

#include "core/board_lookup.h"
#include "core/options.h"
#include "core/tool_main.h"

namespace {

using namespace simboard;

void PrintIdentity(const Board &board) {
  std::printf("board: %s (type %u)\n", BoardTypeName(board.type).c_str(), board.type);
  std::printf("unit: %d\n", board.unit);
  std::printf("serial number: %u\n", board.serial);
  std::printf("firmware version: %s\n", board.firmware.c_str());
}

int ShowIdentity(const ToolContext &context) {
  Options options = Options::Parse(context.argc, context.argv, {{'u', true}});
  HostDescription host = context.state.ReadHost();
  // The lookup takes a unit but no board type, so it can give several boards; each prints its own
  // block of four lines, with nothing between the blocks.
  for (const Board *board : RequireBoardsAt(host, options.Unit())) {
    PrintIdentity(*board);
  }
  // Success is reported only after the last block; a failed lookup has to leave by exception.
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return simboard::RunTool("fwinfo", argc, argv, ShowIdentity); }
