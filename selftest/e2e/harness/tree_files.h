// Small file and directory helpers for the scratch directories.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// Throws std::runtime_error when the file cannot be read or written.
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &text);

bool PathExists(const std::string &path);

// Everything below dir (relative paths, sorted); empty when dir is missing.
std::vector<std::string> TreeEntries(const std::string &dir);

// Gives path and everything below it to the user (links themselves, not
// what they point at), so that a run as that user can work there.
void GiveTree(const std::string &path, uid_t uid);

// The names in dir (not recursive, sorted).
std::vector<std::string> DirectoryNames(const std::string &dir);

}  // namespace e2e
