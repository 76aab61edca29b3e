// Camera configuration files (key = value): the sensor geometry that
// tvgconf and grabconf load into the boards.
#pragma once

#include <string>
#include <string_view>

#include "core/geometry.h"
#include "core/key_values.h"

namespace simboard {

// Reads width, height and depth within the boards' limits; other keys are
// left to whoever needs them.
Geometry GeometryFrom(const KeyValues &values);

Geometry ParseCameraConfig(std::string_view text, const std::string &source);
Geometry ReadCameraConfig(const std::string &path);

}  // namespace simboard
