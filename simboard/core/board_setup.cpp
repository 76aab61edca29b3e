/*
 * Keeps each board's setup as key = value text in the state directory and reads it back. Storing
 * and loading get the file name from SetupPath, so both must pass the same kind and unit: "tvg"
 * and 0 give tvg-0.setup. Both kinds of board share the geometry lines, and the simulator adds its
 * rate and output.
 */
#include "core/board_setup.h"

#include <unistd.h>

#include "core/camera_config.h"
#include "core/error.h"
#include "core/files.h"
#include "core/key_values.h"

namespace simboard {

namespace {

std::string SetupPath(const StateDir &state, const char *kind, std::int32_t unit) {
  return state.File(std::string(kind) + "-" + std::to_string(unit) + ".setup");
}

// The keys must stay the ones GeometryFrom reads. The final newline lets StoreSimulatorSetup
// append "rate" as a line of its own.
std::string GeometryLines(const Geometry &g) {
  return "width = " + std::to_string(g.width) + "\nheight = " + std::to_string(g.height) +
         "\ndepth = " + std::to_string(g.depth) + "\n";
}

KeyValues LoadSetup(const std::string &path, const std::string &board, const char *configure_tool) {
  // Checking first turns a missing file into a message that names the tool to run.
  if (::access(path.c_str(), F_OK) != 0) {
    throw ToolError(board + " is not configured yet (run " + configure_tool + ")");
  }
  return KeyValues::Parse(ReadFile(path), path);
}

}  // namespace

void StoreSimulatorSetup(const StateDir &state, std::int32_t unit, const SimulatorSetup &setup) {
  WriteFileAtomically(SetupPath(state, "tvg", unit),
                      GeometryLines(setup.geometry) + "rate = " + std::to_string(setup.frame_rate) +
                          "\noutput = " + (setup.output_on ? "on" : "off") + "\n");
}

void StoreGrabberSetup(const StateDir &state, std::int32_t unit, const GrabberSetup &setup) {
  WriteFileAtomically(SetupPath(state, "r7", unit), GeometryLines(setup.geometry));
}

SimulatorSetup LoadSimulatorSetup(const StateDir &state, std::int32_t unit) {
  KeyValues values =
      LoadSetup(SetupPath(state, "tvg", unit), "TVG unit " + std::to_string(unit), "tvgconf");
  SimulatorSetup setup;
  setup.geometry = GeometryFrom(values);
  setup.frame_rate = values.Number("rate", kMinFrameRate, kMaxFrameRate);
  // Only the exact word "on" switches the output on; other text counts as off.
  setup.output_on = values.Text("output") == "on";
  return setup;
}

GrabberSetup LoadGrabberSetup(const StateDir &state, std::int32_t unit) {
  KeyValues values =
      LoadSetup(SetupPath(state, "r7", unit), "R7 unit " + std::to_string(unit), "grabconf");
  return GrabberSetup{GeometryFrom(values)};
}

}  // namespace simboard
