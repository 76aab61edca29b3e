#include "core/board_setup.h"

#include <unistd.h>

#include "core/camera_config.h"
#include "core/error.h"
#include "core/files.h"
#include "core/key_values.h"

namespace simboard {

namespace {

std::string setup_path(const StateDir& state, const char* kind, std::int32_t unit) {
  return state.file(std::string(kind) + "-" + std::to_string(unit) + ".setup");
}

std::string geometry_lines(const Geometry& g) {
  return "width = " + std::to_string(g.width) + "\nheight = " +
         std::to_string(g.height) + "\ndepth = " + std::to_string(g.depth) + "\n";
}

KeyValues load_setup(const std::string& path, const std::string& board,
                     const char* configure_tool) {
  if (::access(path.c_str(), F_OK) != 0)
    throw ToolError(board + " is not configured yet (run " + configure_tool + ")");
  return KeyValues::parse(read_file(path), path);
}

}  // namespace

void store_simulator_setup(const StateDir& state, std::int32_t unit,
                           const SimulatorSetup& setup) {
  write_file_atomically(setup_path(state, "tvg", unit),
                        geometry_lines(setup.geometry) + "rate = " +
                            std::to_string(setup.frame_rate) + "\noutput = " +
                            (setup.output_on ? "on" : "off") + "\n");
}

void store_grabber_setup(const StateDir& state, std::int32_t unit,
                         const GrabberSetup& setup) {
  write_file_atomically(setup_path(state, "r7", unit), geometry_lines(setup.geometry));
}

SimulatorSetup load_simulator_setup(const StateDir& state, std::int32_t unit) {
  KeyValues values = load_setup(setup_path(state, "tvg", unit),
                                "TVG unit " + std::to_string(unit), "tvgconf");
  SimulatorSetup setup;
  setup.geometry = geometry_from(values);
  setup.frame_rate = values.number("rate", kMinFrameRate, kMaxFrameRate);
  setup.output_on = values.text("output") == "on";
  return setup;
}

GrabberSetup load_grabber_setup(const StateDir& state, std::int32_t unit) {
  KeyValues values = load_setup(setup_path(state, "r7", unit),
                                "R7 unit " + std::to_string(unit), "grabconf");
  return GrabberSetup{geometry_from(values)};
}

}  // namespace simboard
