/*
 * Draws one random program run: DrawOutput strings segments together into a single text, Cut
 * splits it into chunks for the two streams, and DrawHostileCase adds an exit status.
 * WriteReplayScript then stores the chunks in the form the replaying child reads. All randomness
 * comes from the caller's generator, so adding, removing or reordering a draw changes the case
 * that a given seed produces. The keyword list must not be empty, and each keyword needs at least
 * two characters.
 */
#include "hostile_case.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace {

constexpr std::size_t kLongLine = 1024 * 1024;

// Both ends are included and low must not exceed high, so callers passing size() - 1 need a
// non-empty container.
std::size_t Uniform(std::mt19937_64 &random, std::size_t low, std::size_t high) {
  return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

bool Chance(std::mt19937_64 &random, double p) { return std::bernoulli_distribution(p)(random); }

char AnyByte(std::mt19937_64 &random) { return static_cast<char>(Uniform(random, 0, 255)); }

// Mostly arbitrary bytes, with line feeds, CRs and NULs over-represented.
std::string Noise(std::mt19937_64 &random, std::size_t size) {
  // Line feed is listed twice: it makes up about 12.8% of the bytes (0.25 * 2/4 + 0.75 / 256), CR
  // and NUL about 6.5% each.
  static const char kFavoured[] = {'\n', '\n', '\r', '\0'};
  std::string bytes(size, '\0');
  for (char &byte : bytes) {
    byte = Chance(random, 0.25) ? kFavoured[Uniform(random, 0, 3)] : AnyByte(random);
  }
  return bytes;
}

std::string InRandomCase(std::mt19937_64 &random, std::string text) {
  for (char &c : text) {
    if (c >= 'a' && c <= 'z' && Chance(random, 0.5)) {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

std::string PlantedKeyword(std::mt19937_64 &random, const std::vector<std::string> &keywords) {
  std::string keyword = InRandomCase(random, keywords[Uniform(random, 0, keywords.size() - 1)]);
  if (Chance(random, 0.3)) {
    // Positions 1 to size - 1 put the line feed strictly inside the keyword: "error" at position 2
    // becomes "er\nror".
    keyword.insert(Uniform(random, 1, keyword.size() - 1), 1, '\n');
  }
  return keyword;
}

// A keyword with one letter dropped or changed.
std::string NearMiss(std::mt19937_64 &random, const std::vector<std::string> &keywords) {
  std::string keyword = InRandomCase(random, keywords[Uniform(random, 0, keywords.size() - 1)]);
  const std::size_t at = Uniform(random, 0, keyword.size() - 1);
  if (Chance(random, 0.5)) {
    keyword.erase(at, 1);
  } else {
    // "error" changed at 0 becomes "_rror". Neighbouring segments may still complete a keyword;
    // the test takes its expected verdict from the finished bytes, not from what was planted.
    keyword[at] = '_';
  }
  return keyword;
}

std::string LongLine(std::mt19937_64 &random, const std::vector<std::string> &keywords) {
  std::string line(kLongLine, '\0');
  for (char &byte : line) {
    do {
      // Only line feeds are drawn again, so CR and NUL can occur within the line.
      byte = AnyByte(random);
    } while (byte == '\n');
  }
  if (Chance(random, 0.5)) {
    const std::string keyword =
        InRandomCase(random, keywords[Uniform(random, 0, keywords.size() - 1)]);
    // Overwrites as many bytes as it inserts, so the line keeps its length; the largest start puts
    // the keyword at the very end.
    line.replace(Uniform(random, 0, line.size() - keyword.size()), keyword.size(), keyword);
  }
  // Without the line feed, whatever segment follows continues this line.
  return line + (Chance(random, 0.5) ? "\n" : "");
}

std::string Segment(std::mt19937_64 &random, const std::vector<std::string> &keywords) {
  // Of ten equally likely values, one gives empty lines, two a keyword, one a near miss and six
  // noise, which may have length 0.
  switch (Uniform(random, 0, 9)) {
    case 0:
      return std::string(Uniform(random, 1, 5), '\n');
    case 1:
    case 2:
      return PlantedKeyword(random, keywords);
    case 3:
      return NearMiss(random, keywords);
    default:
      return Noise(random, Uniform(random, 0, 300));
  }
}

std::string DrawOutput(std::mt19937_64 &random, const std::vector<std::string> &keywords) {
  std::string output;
  const std::size_t segments = Uniform(random, 0, 12);
  const bool with_long_line = Chance(random, 0.1);
  const std::size_t long_line_at = Uniform(random, 0, segments);
  // Runs one step past the last segment so that the long line can also come at the end, or stand
  // alone when there are no segments.
  for (std::size_t i = 0; i <= segments; ++i) {
    if (with_long_line && i == long_line_at) {
      output += LongLine(random, keywords);
    }
    if (i < segments) {
      output += Segment(random, keywords);
    }
  }
  return output;
}

// Cuts output at random points, each piece to a random stream.
std::vector<OutputChunk> Cut(std::mt19937_64 &random, const std::string &output) {
  std::vector<std::size_t> cuts{0, output.size()};
  const std::size_t extra = output.empty() ? 0 : Uniform(random, 0, 20);
  for (std::size_t i = 0; i < extra; ++i) {
    cuts.push_back(Uniform(random, 1, output.size()));
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<OutputChunk> chunks;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    // Equal cuts would give empty chunks and are skipped. For ten bytes with cuts 0, 4, 4, 10, 10
    // the pieces are bytes 0-3 and 4-9; empty output gives no chunks.
    if (cuts[i] > cuts[i - 1]) {
      chunks.push_back(
          {Chance(random, 0.5) ? 1 : 2, output.substr(cuts[i - 1], cuts[i] - cuts[i - 1])});
    }
  }
  return chunks;
}

}  // namespace

std::string HostileCase::Output() const {
  std::string output;
  for (const OutputChunk &chunk : chunks) {
    output += chunk.bytes;
  }
  return output;
}

HostileCase DrawHostileCase(std::mt19937_64 &random, const std::vector<std::string> &keywords) {
  HostileCase c;
  c.chunks = Cut(random, DrawOutput(random, keywords));
  // Statuses 1 to 3 stay clear of 125, which the replayer returns for a script it cannot replay.
  c.exit_status = Chance(random, 0.2) ? static_cast<int>(Uniform(random, 1, 3)) : 0;
  return c;
}

void WriteReplayScript(const std::string &path, const HostileCase &c) {
  std::ofstream script(path, std::ios::binary | std::ios::trunc);
  for (const OutputChunk &chunk : c.chunks) {
    // Stored as the raw value 1 or 2, not as a digit, because the replayer compares the byte it
    // reads with those numbers.
    const char descriptor = static_cast<char>(chunk.descriptor);
    const std::uint64_t size = chunk.bytes.size();
    script.write(&descriptor, 1);
    script.write(reinterpret_cast<const char *>(&size), sizeof size);
    script.write(chunk.bytes.data(), static_cast<std::streamsize>(size));
  }
  // A stream's failure state persists, so one check here catches a failed open as well as a failed
  // write in the loop.
  if (!script) {
    throw std::runtime_error("cannot write " + path);
  }
}
