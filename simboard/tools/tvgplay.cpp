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

Image load_image(const std::string& path, const Geometry& configured,
                 const std::string& board) {
  Image image = read_pgm(path);
  if (image.geometry != configured)
    throw ToolError(path + " is " + describe(image.geometry) + ", but " + board +
                    " is configured for " + describe(configured));
  return image;
}

std::vector<Image> load_images(const std::string& list_path, const Geometry& configured,
                               const std::string& board) {
  std::vector<Image> images;
  for_each_line(read_file(list_path), [&](std::string_view line, int) {
    std::string path(trimmed(line));
    if (!path.empty()) images.push_back(load_image(path, configured, board));
  });
  if (images.empty()) throw ToolError(list_path + " lists no images");
  return images;
}

bool ends_with_capture(const FaultPlan& faults) {
  return faults.has(FaultAction::early_exit) || faults.has(FaultAction::early_signal);
}

// How a player that was not stopped ends: with early-signal's signal (it wins
// over early-exit), with early-exit's status, or with 0.
int end_by_itself(const FaultPlan& faults) {
  if (const Fault* dies = faults.find(FaultAction::early_signal))
    die_by_signal(static_cast<int>(dies->number));
  const Fault* exits = faults.find(FaultAction::early_exit);
  return exits ? static_cast<int>(exits->number) : 0;
}

int play_images(const ToolContext& context) {
  Options options = Options::parse(context.argc, context.argv,
                                   {{'u', true}, {'l', true}, {'i', true}});
  std::int32_t unit = options.unit();
  long long loops = options.number('l', 0, 1'000'000'000);
  require_board(context.state.read_host(), unit, VORN_BOARD_TYPE_TVG);
  std::string board = "TVG unit " + std::to_string(unit);
  SimulatorSetup setup = load_simulator_setup(context.state, unit);
  if (!setup.output_on)
    throw ToolError("the output of " + board + " is switched off (tvgconf -s switches it on)");
  if (!context.faults.has(FaultAction::ignore_term)) install_stop_request_handler();
  std::vector<Image> images = load_images(options.value('i'), setup.geometry, board);
  BoardLock lock(context.state.file("tvg-" + std::to_string(unit) + ".play.lock"), board);
  WireOutput output =
      WireOutput::create(context.state.file(wire::file_name(unit)), setup.geometry);
  std::printf("tvgplay: %s plays %zu images at %u Hz\n", board.c_str(), images.size(),
              setup.frame_rate);
  std::fflush(stdout);
  Player player(output, setup.frame_rate, ends_with_capture(context.faults));
  std::uint64_t played = player.play(images, loops);
  std::printf("tvgplay: %s played %llu frames\n", board.c_str(),
              static_cast<unsigned long long>(played));
  return stop_requested() ? 0 : end_by_itself(context.faults);
}

}  // namespace

int main(int argc, char** argv) {
  return simboard::run_tool("tvgplay", argc, argv, play_images);
}
