// Randomized tool output meant to trip the screening: arbitrary bytes (NUL,
// CR, 0x80-0xFF), empty lines, 1 MiB lines, keywords in random letter case
// at random places (also broken across two lines), near misses, all cut at
// random points between standard output and standard error.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct OutputChunk {
  int descriptor;  // 1 standard output, 2 standard error
  std::string bytes;
};

struct HostileCase {
  std::vector<OutputChunk> chunks;  // in the order they are written
  int exit_status;

  // Everything the program writes, in write order.
  std::string Output() const;
};

HostileCase DrawHostileCase(std::mt19937_64 &random, const std::vector<std::string> &keywords);

// The script the replaying child reads: per chunk one byte (the descriptor),
// the size as eight bytes in host order, then the bytes.
void WriteReplayScript(const std::string &path, const HostileCase &c);
