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

int ConfigureGrabber(const ToolContext &context) {
  Options options = Options::Parse(context.argc, context.argv, {{'u', true}, {'f', true}});
  std::int32_t unit = options.Unit();
  RequireBoard(context.state.ReadHost(), unit, VORN_BOARD_TYPE_R7);
  // The file is read before anything is stored, so an exception from reading it leaves the
  // grabber's earlier setup in place.
  GrabberSetup setup{ReadCameraConfig(options.Value('f'))};
  // The setup goes into the state directory, where a later grab loads it and holds the geometry of
  // arriving frames against it.
  StoreGrabberSetup(context.state, unit, setup);
  std::printf("grabconf: R7 unit %d set to %s\n", unit, Describe(setup.geometry).c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  return simboard::RunTool("grabconf", argc, argv, ConfigureGrabber);
}
