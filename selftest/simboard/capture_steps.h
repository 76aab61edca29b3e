// The tool runs of one capture, in the order the program under test makes
// them: mkframes, tvgconf, grabconf, tvgplay in the background, grab, stop.
#ifndef SELFTEST_SIMBOARD_CAPTURE_STEPS_H
#define SELFTEST_SIMBOARD_CAPTURE_STEPS_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "private_host.h"
#include "tool_process.h"

namespace simboard_test {

struct Profile : NamedCase {
  const char* file;
  const char* width;
  const char* height;
  const char* depth;

};

extern const Profile kTvgTest256;
extern const Profile kStdMono14;

class CaptureSteps {
 public:
  explicit CaptureSteps(const PrivateHost& host) : host_(host) {}

  std::string list_path() const { return host_.work_file("imagelist.txt"); }

  std::vector<std::string> mkframes_args(const Profile& profile) const;
  std::vector<std::string> tvgconf_args(const Profile& profile, const char* unit = "1") const;
  std::vector<std::string> grabconf_args(const Profile& profile, const char* unit = "0") const;
  std::vector<std::string> tvgplay_args(const char* unit = "1") const;
  std::vector<std::string> grab_args(const char* unit = "0", const char* frames = "201") const;

  // mkframes, tvgconf and grabconf for one profile; each must succeed.
  void prepare(const Profile& profile) const;
  std::unique_ptr<BackgroundTool> start_player(const char* unit = "1",
                                               const std::string& fault = "") const;
  ToolRun grab(const char* unit = "0", const char* frames = "201") const;

 private:
  const PrivateHost& host_;
};

// Succeeded, with keyword-free output on both streams.
void expect_clean_success(const ToolRun& run, const std::string& what);

}  // namespace simboard_test

#endif
