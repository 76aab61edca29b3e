/*
 * Opens a run log in the scratch directory and returns the part of it that lies beyond an offset
 * the caller keeps.
 */
#include "soak_fixture.h"

#include <fstream>
#include <iterator>

void SoakFixture::SetUp() {
  ASSERT_NO_FATAL_FAILURE(OpenLogFile("soak", scratch.path(), &log_name));
}

std::string SoakFixture::LogFrom(std::size_t &offset) {
  // The stream below reads the file itself, so log text still in stdio's buffer would be missed
  // without this flush.
  std::fflush(logfile);
  std::ifstream log(scratch.path() + "/" + log_name + ".log", std::ios::binary);
  log.seekg(static_cast<std::streamoff>(offset));
  const std::string tail{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  offset += tail.size();
  return tail;
}
