#include "core/camera_config.h"

#include "core/files.h"

namespace simboard {

Geometry geometry_from(const KeyValues& values) {
  Geometry g;
  g.width = values.number("width", kMinSide, kMaxSide);
  g.height = values.number("height", kMinSide, kMaxSide);
  g.depth = values.number("depth", kMinDepth, kMaxDepth);
  return g;
}

Geometry parse_camera_config(std::string_view text, const std::string& source) {
  return geometry_from(KeyValues::parse(text, source));
}

Geometry read_camera_config(const std::string& path) {
  return parse_camera_config(read_file(path), path);
}

}  // namespace simboard
