// grab -u UNIT -N BUFFERS -l FRAMES: captures FRAMES frames from a grabber's
// input into a ring of BUFFERS buffers and checks every one of them.
#include <cstdio>
#include <optional>
#include <string>

#include "core/board_lock.h"
#include "core/board_lookup.h"
#include "core/board_setup.h"
#include "core/options.h"
#include "core/tool_main.h"
#include "core/wire_layout.h"
#include "tarq/vorn_boards.h"
#include "tools/capture.h"

namespace {

using namespace simboard;

constexpr long long kMaxBuffers = 64;

std::optional<std::string> input_wire(const ToolContext& context,
                                      const HostDescription& host, std::int32_t unit) {
  std::optional<std::int32_t> source = host.source_of(unit);
  if (!source) return std::nullopt;
  return context.state.file(wire::file_name(*source));
}

int grab_frames(const ToolContext& context) {
  Options options = Options::parse(context.argc, context.argv,
                                   {{'u', true}, {'N', true}, {'l', true}});
  std::int32_t unit = options.unit();
  auto buffers = static_cast<std::size_t>(options.number('N', 1, kMaxBuffers));
  auto frames = static_cast<std::uint64_t>(options.number('l', 1, 1'000'000'000));
  HostDescription host = context.state.read_host();
  require_board(host, unit, VORN_BOARD_TYPE_R7);
  std::string board = "R7 unit " + std::to_string(unit);
  GrabberSetup setup = load_grabber_setup(context.state, unit);
  BoardLock lock(context.state.file("r7-" + std::to_string(unit) + ".grab.lock"), board);
  Capture capture(input_wire(context, host, unit), board, setup.geometry, buffers, frames);
  CaptureSummary summary = capture.run();
  std::printf("grab: %s captured %llu frames of %s into %zu buffers, %llu dropped\n",
              board.c_str(), static_cast<unsigned long long>(summary.captured),
              describe(setup.geometry).c_str(), buffers,
              static_cast<unsigned long long>(summary.dropped));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return simboard::run_tool("grab", argc, argv, grab_frames);
}
