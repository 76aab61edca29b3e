// The background image stream: a program that plays while the capture runs
// in the foreground.
#include <cstdint>

#include "elapsed_seconds.h"
#include "integration_test_zutvg_zur7.h"
#include "stream_log_writer.h"
#include "termination_grace.h"

using std::chrono::steady_clock;

namespace {

reproc_options StreamOptions() {
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  // Reading what is left after the stop must never block on a pipe that a
  // grandchild may still hold open.
  options.nonblocking = true;
  options.deadline = 180000;
  return options;
}

}  // namespace

void TVGR7IntegrationTests::ImageStreamStart(const char *const cmd[],
                                             reproc_t *background_process,
                                             steady_clock::time_point &cmd_starttime) {
  const reproc_options options = StreamOptions();
  cmd_starttime = steady_clock::now();
  // A start failure shows at the stop, where every step then fails.
  reproc_start(background_process, cmd, options);
}

void TVGR7IntegrationTests::ImageStreamStop(reproc_t *background_process,
                                            steady_clock::time_point &cmd_endtime) {
  int retval = reproc_terminate(background_process);
  EXPECT_GE(retval, 0) << "Failed to terminate background process.";
  retval = reproc_wait(background_process, kTerminateGraceMs);
  if (retval == REPROC_ETIMEDOUT) {
    retval = reproc_kill(background_process);
    EXPECT_GE(retval, 0) << "Failed to kill background process.";
  }
  retval = reproc_wait(background_process, REPROC_INFINITE);
  ASSERT_GE(retval, 0);
  cmd_endtime = steady_clock::now();

  std::uint8_t buffer[4096];
  for (;;) {
    const int size = reproc_read(background_process, REPROC_STREAM_OUT, buffer, sizeof buffer);
    if (size < 0) {
      break;
    }
    WriteStreamOutput(logfile, buffer, static_cast<std::size_t>(size));
  }
  WriteStreamOutputEnd(logfile);
}
