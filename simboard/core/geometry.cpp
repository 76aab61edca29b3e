/*
 * Builds the readable form of a geometry, width before height.
 */
#include "core/geometry.h"

namespace simboard {

std::string Describe(const Geometry &g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " at " +
         std::to_string(g.depth) + " bits";
}

}  // namespace simboard
