/*
 * Reads, writes, lists and hands over files for the tests. Reading, writing and changing owners
 * throw on failure, while the listings stop at an iteration error and return what they have, so a
 * missing directory looks like an empty one.
 */
#include "tree_files.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace e2e {

namespace fs = std::filesystem;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing brings out errors of buffered data, such as a full disk, which the destructor would
  // swallow.
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path);
  }
}

bool PathExists(const std::string &path) {
  std::error_code ignored;
  // The link itself is examined, so a dangling link exists. A path that cannot be examined counts
  // as missing.
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found && !ignored;
}

std::vector<std::string> TreeEntries(const std::string &dir) {
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(fs::relative(it->path(), dir).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> DirectoryNames(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e

namespace e2e {

void GiveTree(const std::string &path, uid_t uid) {
  const auto give = [uid](const fs::path &entry) {
    // The uid serves as group id too: 1000 gives owner 1000 and group 1000.
    if (lchown(entry.c_str(), uid, uid) != 0) {
      throw std::runtime_error("cannot give " + entry.string() + " to uid " + std::to_string(uid));
    }
  };
  // The iterator yields only what lies below path, so path itself is given first. A failure throws
  // and leaves the entries already given with their new owner.
  give(path);
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(path)) {
    give(entry.path());
  }
}

}  // namespace e2e
