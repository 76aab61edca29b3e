// mkframes -w W -h H -d DEPTH -N COUNT -b BASE -i LIST: writes COUNT test
// pattern images BASE_000.pgm ... and LIST, their paths one a line.
#include <cstdio>
#include <string>

#include "core/files.h"
#include "core/options.h"
#include "core/pgm.h"
#include "core/test_pattern.h"
#include "core/tool_main.h"

namespace {

using namespace simboard;

// Pads to at least three digits: index 7 gives BASE_007.pgm, 1000 would give BASE_1000.pgm. The 16
// bytes just hold a ten-digit index with its underscore, suffix and terminator.
std::string ImagePath(const std::string &base, unsigned index) {
  char number[16];
  std::snprintf(number, sizeof number, "_%03u.pgm", index);
  return base + number;
}

Geometry GeometryOf(const Options &options) {
  Geometry g;
  g.width = static_cast<unsigned>(options.Number('w', kMinSide, kMaxSide));
  g.height = static_cast<unsigned>(options.Number('h', kMinSide, kMaxSide));
  g.depth = static_cast<unsigned>(options.Number('d', kMinDepth, kMaxDepth));
  return g;
}

int MakeFrames(const ToolContext &context) {
  Options options = Options::Parse(
      context.argc, context.argv,
      {{'w', true}, {'h', true}, {'d', true}, {'N', true}, {'b', true}, {'i', true}});
  Geometry g = GeometryOf(options);
  auto count = static_cast<unsigned>(options.Number('N', 1, kMaxPatternCount));
  std::string list;
  for (unsigned index = 0; index < count; ++index) {
    std::string path = ImagePath(options.Value('b'), index);
    // Each image carries its own index and the size of the set, from which the capture tells
    // whether frames arrive in order.
    WritePgm(path, MakeTestPattern(g, PatternId{index, count}));
    list += path + "\n";
  }
  // The list comes after the images, so every path in it has already been written. Under the
  // no_list fault the images are still made and the tool still returns 0.
  if (!context.faults.Has(FaultAction::no_list)) {
    WriteFileAtomically(options.Value('i'), list);
  }
  std::printf("mkframes: %u images of %s made\n", count, Describe(g).c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return simboard::RunTool("mkframes", argc, argv, MakeFrames); }
