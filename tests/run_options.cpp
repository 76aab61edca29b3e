/*
 * Holds the default directories and overwrites them with values found on the command line.
 */
#include "run_options.h"

#include <string_view>

std::string cfg_path = "./sensor_profiles";
std::string logfile_path = "./";

namespace {

void TakeOptionValue(std::string_view argument, std::string_view option, std::string &value) {
  // substr cuts short arguments safely, so they just fail to match. "--cfg_path=/a" matches its
  // first 11 characters and leaves "/a".
  if (argument.substr(0, option.size()) == option) {
    value = argument.substr(option.size());
  }
}

}  // namespace

void ScanRunOptions(int argc, const char *const argv[], std::string &cfg_dir,
                    std::string &log_dir) {
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    TakeOptionValue(argument, "--cfg_path=", cfg_dir);
    TakeOptionValue(argument, "--logfile_path=", log_dir);
  }
}

std::string DirectoryOrCurrent(const std::string &setting) {
  return setting.empty() ? "." : setting;
}
