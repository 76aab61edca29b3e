// The program's own two run options and the settings they fill.
#pragma once

#include <string>
#include <string_view>

// The program's own two options, as written before their values.
inline constexpr std::string_view kRunOptions[] = {"--cfg_path=", "--logfile_path="};

// Directory of the camera configuration files (--cfg_path=).
extern std::string cfg_path;
// Directory that receives each test's run log (--logfile_path=).
extern std::string logfile_path;

// Reads both options from the command line, leaving argv as it is so that
// googletest still sees its own. Only an exact, case-sensitive prefix counts;
// a later occurrence wins; values are taken as written, even empty.
void ScanRunOptions(int argc, const char *const argv[], std::string &cfg_dir, std::string &log_dir);

// A directory setting as used: an empty value means the current directory,
// not the filesystem root that joining "" + "/" + name would give.
std::string DirectoryOrCurrent(const std::string &setting);
