/*
 * Builds a Geometry from a camera file, from its text or from values already parsed, each form
 * handing on to the next.
 */
#include "core/camera_config.h"

#include "core/files.h"

namespace simboard {

// Stored board setups are loaded through this as well, so a changed key or limit affects them too.
Geometry GeometryFrom(const KeyValues &values) {
  Geometry g;
  g.width = values.Number("width", kMinSide, kMaxSide);
  g.height = values.Number("height", kMinSide, kMaxSide);
  g.depth = values.Number("depth", kMinDepth, kMaxDepth);
  return g;
}

Geometry ParseCameraConfig(std::string_view text, const std::string &source) {
  return GeometryFrom(KeyValues::Parse(text, source));
}

Geometry ReadCameraConfig(const std::string &path) {
  return ParseCameraConfig(ReadFile(path), path);
}

}  // namespace simboard
