// The capture procedure: generate images, configure both boards from one
// camera profile, play the images in the background while the grabber
// captures, then stop the player and log how long it ran.
#include <chrono>
#include <string>

#include "evidence/elapsed_seconds.h"
#include "evidence/stream_log_writer.h"
#include "integration_test_zutvg_zur7.h"
#include "scope_exit.h"

using std::chrono::steady_clock;

namespace {

std::string ImageListPath(const char *tempdir_path) {
  return std::string(tempdir_path) + "/imagelist.txt";
}

}  // namespace

void TVGR7IntegrationTests::GenerateImages(const TestConfig &test_cfg) {
  const std::string image_base = std::string(tempdir_path) + "/image";
  const std::string imglist_path = ImageListPath(tempdir_path);
  const char *const cmd_mkframes[] = {
      "./mkframes",         "-w",   test_cfg.width, "-h", test_cfg.height,    "-d",
      test_cfg.depth,       "-N",   "10",           "-b", image_base.c_str(), "-i",
      imglist_path.c_str(), nullptr};
  ASSERT_NO_FATAL_FAILURE(RunCommand(cmd_mkframes));
  struct stat buffer;
  ASSERT_EQ(0, stat(imglist_path.c_str(), &buffer))
      << "File " << imglist_path << " does not exist!";
}

void TVGR7IntegrationTests::ConfigureBoards(const TestConfig &test_cfg) {
  const std::string cfg = std::string(cfgdir_path) + "/" + test_cfg.cfg_file;
  struct stat buffer;
  ASSERT_EQ(0, stat(cfg.c_str(), &buffer)) << "File " << cfg << " does not exist!";
  const char *const cmd_tvgconf[] = {
      "./tvgconf", "-u", str_tvg_unit.c_str(), "-f", cfg.c_str(), "-F", "85", "-s", nullptr};
  ASSERT_NO_FATAL_FAILURE(RunCommand(cmd_tvgconf));
  const char *const cmd_grabconf[] = {"./grabconf", "-u",        str_r7_unit.c_str(),
                                      "-f",         cfg.c_str(), nullptr};
  ASSERT_NO_FATAL_FAILURE(RunCommand(cmd_grabconf));
}

void TVGR7IntegrationTests::RunGrabTest(const TestConfig &test_cfg) {
  steady_clock::time_point cmd_starttime{};
  steady_clock::time_point cmd_endtime{};
  ASSERT_NO_FATAL_FAILURE(GenerateImages(test_cfg));
  ASSERT_NO_FATAL_FAILURE(ConfigureBoards(test_cfg));

  reproc_t *background_process = reproc_new();
  // The failure report quotes this expression, NULL and all.
  ASSERT_TRUE(background_process != NULL) << "Failed to create new background process.";
  // Whatever ends the procedure from here on, a stream still playing is
  // stopped, its block written, and the handle released.
  const ScopeExit release_stream([&] {
    FinishStreamAfterFailure();
    image_stream.reset();
    reproc_destroy(background_process);
  });

  const std::string imglist_path = ImageListPath(tempdir_path);
  const char *const cmd_tvgplay[] = {"./tvgplay", "-u", str_tvg_unit.c_str(), "-l",
                                     "0",         "-i", imglist_path.c_str(), nullptr};
  ASSERT_NO_FATAL_FAILURE(ImageStreamStart(cmd_tvgplay, background_process, cmd_starttime));

  const char *const cmd_grab[] = {"./grab", "-u",   str_r7_unit.c_str(), "-N", "4", "-l",
                                  "201",    nullptr};
  ASSERT_NO_FATAL_FAILURE(RunCommand(cmd_grab));

  WriteStreamAnnouncement(logfile, cmd_tvgplay);
  ASSERT_NO_FATAL_FAILURE(ImageStreamStop(background_process, cmd_endtime));
  ASSERT_NE(steady_clock::time_point{}, cmd_starttime);
  ASSERT_NE(steady_clock::time_point{}, cmd_endtime);
  WriteStreamFinish(logfile, cmd_tvgplay[0], ElapsedSeconds(cmd_endtime - cmd_starttime));
}
