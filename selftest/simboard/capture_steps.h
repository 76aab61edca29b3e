// The tool runs of one capture, in the order the program under test makes
// them: mkframes, tvgconf, grabconf, tvgplay in the background, grab, stop.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "private_host.h"
#include "tool_process.h"

namespace simboard_test {

struct Profile : NamedCase {
  const char *file;
  const char *width;
  const char *height;
  const char *depth;
};

extern const Profile kTvgTest256;
extern const Profile kStdMono14;

class CaptureSteps {
 public:
  explicit CaptureSteps(const PrivateHost &host) : host_(host) {}

  std::string ListPath() const { return host_.WorkFile("imagelist.txt"); }

  std::vector<std::string> MkframesArgs(const Profile &profile) const;
  std::vector<std::string> TvgconfArgs(const Profile &profile, const char *unit = "1") const;
  std::vector<std::string> GrabconfArgs(const Profile &profile, const char *unit = "0") const;
  std::vector<std::string> TvgplayArgs(const char *unit = "1") const;
  std::vector<std::string> GrabArgs(const char *unit = "0", const char *frames = "201") const;

  // mkframes, tvgconf and grabconf for one profile; each must succeed.
  void Prepare(const Profile &profile) const;
  std::unique_ptr<BackgroundTool> StartPlayer(const char *unit = "1",
                                              const std::string &fault = "") const;
  ToolRun Grab(const char *unit = "0", const char *frames = "201") const;

 private:
  const PrivateHost &host_;
};

// Succeeded, with keyword-free output on both streams.
void ExpectCleanSuccess(const ToolRun &run, const std::string &what);

}  // namespace simboard_test
