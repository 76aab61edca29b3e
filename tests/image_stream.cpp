// The background image stream: a program that plays while the capture runs
// in the foreground. Its output is read all along; the stop ends it and
// everything it started. Its standard error reaches the log only when the
// test has failed.
#include "evidence/stream_log_writer.h"
#include "integration_test_zutvg_zur7.h"

using std::chrono::steady_clock;

void TVGR7IntegrationTests::ImageStreamStart(const char *const cmd[], reproc_t *background_process,
                                             steady_clock::time_point &cmd_starttime) {
  cmd_starttime = steady_clock::now();
  image_stream.reset();  // before the sinks it writes into
  image_stream_output.emplace();
  // A start failure shows at the stop, where every step then fails.
  image_stream.emplace(background_process, cmd, image_stream_output->out, image_stream_output->err);
}

void TVGR7IntegrationTests::ImageStreamStop(reproc_t * /*background_process*/,
                                            steady_clock::time_point &cmd_endtime) {
  BackgroundStream &stream = *image_stream;
  const BackgroundStream::StopSteps steps = stream.Stop();
  int retval = steps.terminate;
  EXPECT_GE(retval, 0) << "Failed to terminate background process.";
  retval = steps.wait;
  if (retval == REPROC_ETIMEDOUT) {
    retval = steps.kill;
    EXPECT_GE(retval, 0) << "Failed to kill background process.";
  }
  retval = steps.reap;
  if (retval < 0) {
    WriteStreamEnd(logfile, stream.HowItEnded());
  }
  ASSERT_GE(retval, 0);
  cmd_endtime = steady_clock::now();
  const bool failing = HasFailure() || stream.EndedBadlyBeforeStop();
  WriteStreamOutput(logfile, stream, *image_stream_output,
                    failing ? StandardError::kShown : StandardError::kLeftOut);
  if (stream.EndedBadlyBeforeStop()) {
    WriteStreamEnd(logfile, stream.HowItEnded());
    ADD_FAILURE() << stream.HowItEnded() << ".";
  }
}

void TVGR7IntegrationTests::FinishStreamAfterFailure() {
  if (!image_stream.has_value() || image_stream->stopped()) {
    return;
  }
  BackgroundStream &stream = *image_stream;
  WriteStreamAnnouncement(logfile, stream.CommandLine().data());
  stream.Stop();
  WriteStreamOutput(logfile, stream, *image_stream_output, StandardError::kShown);
  WriteStreamEnd(logfile, stream.HowItEnded());
  if (stream.EndedBadlyBeforeStop()) {
    ADD_FAILURE() << stream.HowItEnded() << ".";
  }
}

BesideTheTool *TVGR7IntegrationTests::OutputToKeepReading() {
  return image_stream.has_value() && image_stream->running() ? &*image_stream : nullptr;
}
