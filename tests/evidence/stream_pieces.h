// One of a tool's two output streams as it is appended to the joined
// capture: where its own chunks lie there. The joined text interleaves the
// streams chunk by chunk, so a line of one stream can be cut in two by the
// other's output; only the stream's own text still holds it whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/capture_buffer.h"
#include "process/output_pump.h"

class StreamPieces : public OutputSink {
 public:
  explicit StreamPieces(CaptureBuffer &joined) : joined_(joined) {}

  void Append(const char *bytes, std::size_t size) override;

  // The stream's own lines that run across one of its pieces' ends, whole,
  // without their newline. Every other line of the stream stands whole in
  // the joined text.
  std::vector<std::string> SplitLines() const;

 private:
  struct Piece {
    std::size_t begin;
    std::size_t size;
  };

  CaptureBuffer &joined_;
  std::vector<Piece> pieces_;  // in order; adjacent ones merged
};
