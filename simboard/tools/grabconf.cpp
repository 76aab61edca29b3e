// grabconf -u UNIT -f CFG: loads a camera configuration into a grabber.
#include <cstdio>

#include "core/board_lookup.h"
#include "core/board_setup.h"
#include "core/camera_config.h"
#include "core/options.h"
#include "core/tool_main.h"
#include "tarq/vorn_boards.h"

namespace {

using namespace simboard;

int configure_grabber(const ToolContext& context) {
  Options options = Options::parse(context.argc, context.argv, {{'u', true}, {'f', true}});
  std::int32_t unit = options.unit();
  require_board(context.state.read_host(), unit, VORN_BOARD_TYPE_R7);
  GrabberSetup setup{read_camera_config(options.value('f'))};
  store_grabber_setup(context.state, unit, setup);
  std::printf("grabconf: R7 unit %d set to %s\n", unit, describe(setup.geometry).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return simboard::run_tool("grabconf", argc, argv, configure_grabber);
}
