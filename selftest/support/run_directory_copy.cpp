#include "run_directory_copy.h"

#include <stdlib.h>

#include <stdexcept>

namespace fs = std::filesystem;

fs::path MakePrivateDirectory(const std::string &prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a directory like " + pattern);
  }
  return fs::canonical(pattern);
}

void CopyRunDirectory(const fs::path &to) {
  const fs::path from = PROGRAM_RUN_DIR;
  fs::create_directory(to);
  for (const char *name : {PROGRAM_NAME, BOARD_LIBRARY_NAME, "fwinfo", "mkframes", "tvgconf",
                           "grabconf", "tvgplay", "grab"}) {
    fs::copy_file(from / name, to / name);
  }
  fs::copy(from / "sensor_profiles", to / "sensor_profiles", fs::copy_options::recursive);
}
