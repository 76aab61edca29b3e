// Child of the capture benchmark: prints the given number of MiB as
// keyword-free text lines of 80 bytes each, on standard output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kLineSize = 80;

void FormatLine(char (&line)[kLineSize + 1], unsigned number) {
  std::snprintf(line, sizeof line,
                "frame %08u: 256x256x8 sum 0x%08x ts %010u us, pixels within "
                "range.",
                number, number * 2654435761u, number * 40u);
  line[kLineSize - 1] = '\n';  // in place of the terminating NUL
}

}  // namespace

// Formats a block of distinct lines once and writes it over and over, so
// that the child costs little beside the pipe it fills.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MiB\n", argv[0]);
    return 2;
  }
  const unsigned long long total = std::strtoull(argv[1], nullptr, 10) << 20;
  constexpr unsigned kLinesPerBlock = 1024;  // 80 KiB
  static char block[kLinesPerBlock * kLineSize];
  for (unsigned number = 0; number < kLinesPerBlock; ++number) {
    char line[kLineSize + 1];
    FormatLine(line, number);
    std::memcpy(block + number * kLineSize, line, kLineSize);
  }
  for (unsigned long long written = 0; written < total; written += sizeof block) {
    const size_t size = std::min<unsigned long long>(sizeof block, total - written);
    if (std::fwrite(block, 1, size, stdout) != size) {
      return 1;
    }
  }
  return 0;
}
