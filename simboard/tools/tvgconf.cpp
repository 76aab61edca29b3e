// tvgconf -u UNIT -f CFG -F RATE [-s]: loads a camera configuration and a
// frame rate into a simulator; -s switches its video output on.
#include <cstdio>

#include "core/board_lookup.h"
#include "core/board_setup.h"
#include "core/camera_config.h"
#include "core/options.h"
#include "core/tool_main.h"
#include "tarq/vorn_boards.h"

namespace {

using namespace simboard;

int ConfigureSimulator(const ToolContext &context) {
  Options options = Options::Parse(context.argc, context.argv,
                                   {{'u', true}, {'f', true}, {'F', true}, {'s', false}});
  std::int32_t unit = options.Unit();
  RequireBoard(context.state.ReadHost(), unit, VORN_BOARD_TYPE_TVG);
  SimulatorSetup setup;
  setup.frame_rate = static_cast<unsigned>(options.Number('F', kMinFrameRate, kMaxFrameRate));
  setup.output_on = options.Flag('s');
  setup.geometry = ReadCameraConfig(options.Value('f'));
  StoreSimulatorSetup(context.state, unit, setup);
  std::printf("tvgconf: TVG unit %d set to %s, %u Hz, output %s\n", unit,
              Describe(setup.geometry).c_str(), setup.frame_rate, setup.output_on ? "on" : "off");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  return simboard::RunTool("tvgconf", argc, argv, ConfigureSimulator);
}
