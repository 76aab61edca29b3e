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

std::string image_path(const std::string& base, unsigned index) {
  char number[16];
  std::snprintf(number, sizeof number, "_%03u.pgm", index);
  return base + number;
}

Geometry geometry_of(const Options& options) {
  Geometry g;
  g.width = static_cast<unsigned>(options.number('w', kMinSide, kMaxSide));
  g.height = static_cast<unsigned>(options.number('h', kMinSide, kMaxSide));
  g.depth = static_cast<unsigned>(options.number('d', kMinDepth, kMaxDepth));
  return g;
}

int make_frames(const ToolContext& context) {
  Options options = Options::parse(
      context.argc, context.argv,
      {{'w', true}, {'h', true}, {'d', true}, {'N', true}, {'b', true}, {'i', true}});
  Geometry g = geometry_of(options);
  auto count = static_cast<unsigned>(options.number('N', 1, kMaxPatternCount));
  std::string list;
  for (unsigned index = 0; index < count; ++index) {
    std::string path = image_path(options.value('b'), index);
    write_pgm(path, make_test_pattern(g, PatternId{index, count}));
    list += path + "\n";
  }
  if (!context.faults.has(FaultAction::no_list))
    write_file_atomically(options.value('i'), list);
  std::printf("mkframes: %u images of %s made\n", count, describe(g).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return simboard::run_tool("mkframes", argc, argv, make_frames);
}
