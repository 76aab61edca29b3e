// What the program should produce: its two tests, the command lines the
// board tools receive (as the journal and the run log show them), the run
// log's block summaries, and googletest's failure texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

extern const char kFirstTest[];  // full names, in registration order
extern const char kSecondTest[];

struct Camera {
  std::string name;  // the program's name for it
  std::string cfg_file;
  std::string width;
  std::string height;
  std::string depth;
  std::string test;  // the full name of the test that uses it
};
extern const Camera kTvgtest256;
extern const Camera kStdmono14;

struct Units {
  std::string tvg = "1";  // the default host's units
  std::string r7 = "0";
};

struct Capture {
  Capture(Camera camera_used, std::string test_tempdir)
      : camera(std::move(camera_used)), tempdir(std::move(test_tempdir)) {}

  Camera camera;
  std::string tempdir;  // the test's temporary directory
  std::string cfg_dir = "./sensor_profiles";
  Units units;

  std::string cfg() const { return cfg_dir + "/" + camera.cfg_file; }
  std::string image_list() const { return tempdir + "/imagelist.txt"; }
  std::string mkframes() const;
  std::string tvgconf() const;
  std::string grabconf() const;
  std::string tvgplay() const;
  std::string grab() const;
};

std::string Fwinfo(const std::string &unit);

std::vector<std::string> Concatenated(std::vector<std::string> first,
                                      const std::vector<std::string> &second);

// The identity runs of the boards, which only the first test makes.
std::vector<std::string> IdentityRuns(const Capture &capture);

// The journal of one test that passed: the identities, then the capture's
// five runs, player before capture.
std::vector<std::string> PassingJournal(const Capture &capture);

// Block summaries as Summary() writes them.
std::string Finished(const std::string &command);
std::string Failed(const std::string &command, int status);
std::string CutShort(const std::string &command);
std::string Interrupted(const std::string &command);
std::string BackgroundFinished(const std::string &command);
std::string BackgroundCutShort(const std::string &command);

// The log's summaries of a test that got this far, all finished: the
// identities and the images; then both boards' configuration.
std::vector<std::string> ImagesLog(const Capture &capture);
std::vector<std::string> ConfiguredLog(const Capture &capture);

// The summaries of the run log of one test that passed.
std::vector<std::string> PassingLog(const Capture &capture);

// googletest's texts for the failures the program reports.
std::string NoNewFatalFailure(const std::string &statement);
std::string NotEqual(const std::string &left, const std::string &right, const std::string &values);
std::string Equality(const std::string &expected, const std::string &actual,
                     const std::string &actual_value);
// FAIL() and ADD_FAILURE() with a message.
std::string Explicit(const std::string &message);
// A keyword failure and the offending line (plain text, under 200 characters).
std::string FailureCase(const std::string &keyword, const std::string &program,
                        const std::string &line);
std::string ExitStatusFailure(const std::string &program, int status);
// A status other than 0, and what it means: "was killed by signal 9 (SIGKILL)".
std::string StatusFailure(const std::string &program, int status, const std::string &meaning);
std::string StartFailure(const std::string &program, const std::string &reason,
                         const std::string &current_directory);
// "signal 15 (SIGTERM)", for the signals the scenarios send or the tools die of.
std::string SignalText(int signal_number);
// "The run was interrupted by signal 15 (SIGTERM)", without a full stop.
std::string Interruption(int signal_number);
std::string PairInUse(const Units &units, int holder, const std::string &lock_file);
std::string LogWriteFailure(const std::string &log_path);
std::string MissingFile(const std::string &statement, const std::string &path);
std::string RunGrabTestFailure(const Camera &camera);

}  // namespace e2e
