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

// Follows the cabling from the grabber's unit to the unit that feeds it and names that unit's wire
// file. With nothing cabled there is no path, and the capture then runs into its frame timeout.
std::optional<std::string> InputWire(const ToolContext &context, const HostDescription &host,
                                     std::int32_t unit) {
  std::optional<std::int32_t> source = host.SourceOf(unit);
  if (!source) {
    return std::nullopt;
  }
  return context.state.File(wire::FileName(*source));
}

int GrabFrames(const ToolContext &context) {
  Options options =
      Options::Parse(context.argc, context.argv, {{'u', true}, {'N', true}, {'l', true}});
  std::int32_t unit = options.Unit();
  // Zero must be refused, since the capture picks its buffer by captured count modulo the number
  // of buffers: with 4 buffers the sixth frame goes to index 1.
  auto buffers = static_cast<std::size_t>(options.Number('N', 1, kMaxBuffers));
  auto frames = static_cast<std::uint64_t>(options.Number('l', 1, 1'000'000'000));
  HostDescription host = context.state.ReadHost();
  RequireBoard(host, unit, VORN_BOARD_TYPE_R7);
  std::string board = "R7 unit " + std::to_string(unit);
  GrabberSetup setup = LoadGrabberSetup(context.state, unit);
  // Declared before the capture, the lock is destroyed after it, so a capture that fails withdraws
  // its announced end while the board is still held.
  BoardLock lock(context.state.File("r7-" + std::to_string(unit) + ".grab.lock"), board);
  Capture capture(InputWire(context, host, unit), board, setup.geometry, buffers, frames);
  CaptureSummary summary = capture.Run();
  // Reached only with the full number captured; a timeout or a bad frame leaves Run by exception.
  std::printf("grab: %s captured %llu frames of %s into %zu buffers, %llu dropped\n", board.c_str(),
              static_cast<unsigned long long>(summary.captured), Describe(setup.geometry).c_str(),
              buffers, static_cast<unsigned long long>(summary.dropped));
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return simboard::RunTool("grab", argc, argv, GrabFrames); }
