/*
 * Creates uniquely named temporary directories and fills a run directory from the comma-separated
 * entry names in RUN_DIR_ENTRIES, copying subdirectories whole.
 */
#include "run_directory_copy.h"

#include <stdlib.h>

#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

fs::path MakePrivateDirectory(const std::string &prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so pattern holds the real path once it succeeds.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a directory like " + pattern);
  }
  return fs::canonical(pattern);
}

void CopyRunDirectory(const fs::path &to) {
  const fs::path from = PROGRAM_RUN_DIR;
  fs::create_directory(to);
  std::istringstream entries(RUN_DIR_ENTRIES);
  for (std::string name; std::getline(entries, name, ',');) {
    fs::copy(from / name, to / name, fs::copy_options::recursive);
  }
}
