// A private copy of the build's run directory: the program, the board
// library, the six board tools and the camera profiles, and nothing else
// (never logs or host state that earlier runs left in the build's copy).
#pragma once

#include <filesystem>
#include <string>

// A new directory under the system's temporary location, named from prefix,
// with its path as getcwd reports it (symbolic links resolved).
std::filesystem::path MakePrivateDirectory(const std::string &prefix);

// Copies the run directory into `to`, which must not exist yet.
void CopyRunDirectory(const std::filesystem::path &to);
