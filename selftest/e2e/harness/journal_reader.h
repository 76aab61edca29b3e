// The simulated host's journal: one line per board tool run, its argv.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Each run's argv joined by single blanks, in journal order; empty when
// the host has no journal (no tool ran).
std::vector<std::string> ReadJournal(const std::string &host_dir);

// The background player and the capture start at nearly the same moment, so
// their two lines may come in either order: puts each such pair player
// first.
std::vector<std::string> PlayerBeforeCapture(std::vector<std::string> runs);

// Without the player's lines: a player stopped right after it was started
// may end before it writes one.
std::vector<std::string> WithoutPlayer(std::vector<std::string> runs);

}  // namespace e2e
