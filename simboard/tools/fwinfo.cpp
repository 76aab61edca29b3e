// fwinfo -u UNIT: prints what identifies the boards at a unit.
#include <cstdio>

#include "core/board_lookup.h"
#include "core/options.h"
#include "core/tool_main.h"

namespace {

using namespace simboard;

void print_identity(const Board& board) {
  std::printf("board: %s (type %u)\n", board_type_name(board.type).c_str(), board.type);
  std::printf("unit: %d\n", board.unit);
  std::printf("serial number: %u\n", board.serial);
  std::printf("firmware version: %s\n", board.firmware.c_str());
}

int show_identity(const ToolContext& context) {
  Options options = Options::parse(context.argc, context.argv, {{'u', true}});
  HostDescription host = context.state.read_host();
  for (const Board* board : require_boards_at(host, options.unit())) print_identity(*board);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return simboard::run_tool("fwinfo", argc, argv, show_identity);
}
