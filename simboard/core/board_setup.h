// What tvgconf and grabconf load into a board, kept in the state directory
// (tvg-UNIT.setup, r7-UNIT.setup) in the key = value format.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/state_dir.h"

namespace simboard {

constexpr unsigned kMinFrameRate = 1;
constexpr unsigned kMaxFrameRate = 1000;

struct SimulatorSetup {
  Geometry geometry;
  unsigned frame_rate = 0;  // Hz
  bool output_on = false;
};

struct GrabberSetup {
  Geometry geometry;
};

void StoreSimulatorSetup(const StateDir &state, std::int32_t unit, const SimulatorSetup &setup);
void StoreGrabberSetup(const StateDir &state, std::int32_t unit, const GrabberSetup &setup);

// Throw when the board was never configured.
SimulatorSetup LoadSimulatorSetup(const StateDir &state, std::int32_t unit);
GrabberSetup LoadGrabberSetup(const StateDir &state, std::int32_t unit);

}  // namespace simboard
