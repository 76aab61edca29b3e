// tvgplay -u UNIT -l LOOPS -i LIST: plays the listed images LOOPS times (0:
// until SIGTERM) out of a simulator's output at its configured frame rate.
#include <cstdio>
#include <string>
#include <vector>

#include "core/board_lock.h"
#include "core/board_lookup.h"
#include "core/board_setup.h"
#include "core/error.h"
#include "core/files.h"
#include "core/options.h"
#include "core/pgm.h"
#include "core/stop_request.h"
#include "core/text_lines.h"
#include "core/tool_main.h"
#include "core/wire_output.h"
#include "tarq/vorn_boards.h"
#include "tools/player.h"

namespace {

using namespace simboard;

// Compares the whole geometry, because Publish refuses only frames too large for a slot and would
// let a smaller one through.
Image LoadImage(const std::string &path, const Geometry &configured, const std::string &board) {
  Image image = ReadPgm(path);
  if (image.geometry != configured) {
    throw ToolError(path + " is " + Describe(image.geometry) + ", but " + board +
                    " is configured for " + Describe(configured));
  }
  return image;
}

std::vector<Image> LoadImages(const std::string &list_path, const Geometry &configured,
                              const std::string &board) {
  std::vector<Image> images;
  ForEachLine(ReadFile(list_path), [&](std::string_view line, int) {
    std::string path(Trimmed(line));
    if (!path.empty()) {
      images.push_back(LoadImage(path, configured, board));
    }
  });
  // With loops at 0, an empty set would keep Play circling its outer loop forever, never reaching
  // the stop check in PlayOne.
  if (images.empty()) {
    throw ToolError(list_path + " lists no images");
  }
  return images;
}

// Either fault makes the player announce its pid on the wire and stop after the frame that
// completes a capture. Otherwise it plays on until its loops are done or a stop is requested.
bool EndsWithCapture(const FaultPlan &faults) {
  return faults.Has(FaultAction::early_exit) || faults.Has(FaultAction::early_signal);
}

// How a player that was not stopped ends: with early-signal's signal (it wins
// over early-exit), with early-exit's status, or with 0.
int EndByItself(const FaultPlan &faults) {
  if (const Fault *dies = faults.Find(FaultAction::early_signal)) {
    DieBySignal(static_cast<int>(dies->number));
  }
  const Fault *exits = faults.Find(FaultAction::early_exit);
  return exits ? static_cast<int>(exits->number) : 0;
}

int PlayImages(const ToolContext &context) {
  Options options =
      Options::Parse(context.argc, context.argv, {{'u', true}, {'l', true}, {'i', true}});
  std::int32_t unit = options.Unit();
  long long loops = options.Number('l', 0, 1'000'000'000);
  RequireBoard(context.state.ReadHost(), unit, VORN_BOARD_TYPE_TVG);
  std::string board = "TVG unit " + std::to_string(unit);
  SimulatorSetup setup = LoadSimulatorSetup(context.state, unit);
  if (!setup.output_on) {
    throw ToolError("the output of " + board + " is switched off (tvgconf -s switches it on)");
  }
  // Installed before the images are loaded, so that a stop request during a long load is already
  // handled. With ignore_term this step is left out.
  if (!context.faults.Has(FaultAction::ignore_term)) {
    InstallStopRequestHandler();
  }
  std::vector<Image> images = LoadImages(options.Value('i'), setup.geometry, board);
  // The lock must come before Create, which replaces the unit's wire file: a second player would
  // otherwise draw the grabbers away from the ring of one still playing.
  BoardLock lock(context.state.File("tvg-" + std::to_string(unit) + ".play.lock"), board);
  WireOutput output = WireOutput::Create(context.state.File(wire::FileName(unit)), setup.geometry);
  std::printf("tvgplay: %s plays %zu images at %u Hz\n", board.c_str(), images.size(),
              setup.frame_rate);
  // Output to a pipe or file is buffered, so without the flush a watching process might not see
  // this line until playing is over.
  std::fflush(stdout);
  Player player(output, setup.frame_rate, EndsWithCapture(context.faults));
  std::uint64_t played = player.Play(images, loops);
  std::printf("tvgplay: %s played %llu frames\n", board.c_str(),
              static_cast<unsigned long long>(played));
  // A requested stop counts as success and overrides both early endings, even when it arrives just
  // as the capture completes.
  return StopRequested() ? 0 : EndByItself(context.faults);
}

}  // namespace

int main(int argc, char **argv) { return simboard::RunTool("tvgplay", argc, argv, PlayImages); }
