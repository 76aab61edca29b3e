// The board-pair fixture: a TVG image simulator whose video output is wired
// to an R7 frame grabber. Set-up finds both boards and makes a private
// temporary directory; the capture procedure plays generated images out of
// the simulator while the grabber captures them.
#pragma once

#include <ftw.h>
#include <reproc/reproc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "evidence/stream_log_writer.h"
#include "integration_test_base.h"
#include "process/background_stream.h"
#include "run_options.h"

// One camera configuration: its profile file and the geometry of its images,
// all as the text the tools receive.
struct TestConfig {
  const char *cfg_file;
  const char *width;
  const char *height;
  const char *depth;
};

// Removes one entry of a directory tree walked deepest first. Called from C
// (nftw): nothing may unwind through it.
int remove_callback(const char *fpath, const struct stat *sb, int typeflag,
                    struct FTW *ftwbuf) noexcept;

class TVGR7IntegrationTests : public IntegrationTestsBase {
 protected:
  TVGR7IntegrationTests();

  void SetUp() override;
  void TearDown() override;

  void CreateTempDir();

  // Starts the stream without waiting for it; its output is read while it
  // plays.
  void ImageStreamStart(const char *const cmd[], reproc_t *background_process,
                        std::chrono::steady_clock::time_point &cmd_starttime);
  // Terminates the stream (killing it after the grace period), reaps it and
  // copies what it left on its standard output into the run log.
  void ImageStreamStop(reproc_t *background_process,
                       std::chrono::steady_clock::time_point &cmd_endtime);

  // On a path that did not reach ImageStreamStop: stops a started stream
  // and writes its block, saying how it ended.
  void FinishStreamAfterFailure();

  // The stream while it plays.
  BesideTheTool *OutputToKeepReading() override;

  void GenerateImages(const TestConfig &test_cfg);
  void ConfigureBoards(const TestConfig &test_cfg);
  void RunGrabTest(const TestConfig &test_cfg);

  std::string logfile_prefix;
  int32_t tvg_unit = -1;
  int32_t r7_unit = -1;
  std::string str_tvg_unit;
  std::string str_r7_unit;
  // Fixed 256-character fields, filled by copies of at most 255 characters:
  // a longer path is refused rather than cut (see SetUp and CreateTempDir).
  char cfgdir_path[256] = {};
  char tempdir_path[256] = {};

  // Before the stream, which writes into it.
  std::optional<StreamOutput> image_stream_output;
  std::optional<BackgroundStream> image_stream;
};
