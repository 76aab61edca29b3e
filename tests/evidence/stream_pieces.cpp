#include "evidence/stream_pieces.h"

void StreamPieces::Append(const char *bytes, std::size_t size) {
  const std::size_t at = joined_.view().size();
  joined_.Append(bytes, size);
  if (size == 0 || joined_.view().size() != at + size) {
    return;  // nothing came, or memory ran out and nothing was kept
  }
  if (!pieces_.empty() && pieces_.back().begin + pieces_.back().size == at) {
    pieces_.back().size += size;
  } else {
    pieces_.push_back({at, size});
  }
}

std::vector<std::string> StreamPieces::SplitLines() const {
  std::vector<std::string> lines;
  std::string line;    // the stream's current line so far
  bool split = false;  // and it began in an earlier piece
  const std::string_view joined = joined_.view();
  for (const Piece &piece : pieces_) {
    const std::string_view text = joined.substr(piece.begin, piece.size);
    split = split || !line.empty();
    const std::size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos) {
      line.append(text);
      continue;
    }
    if (split) {
      lines.push_back(line.append(text.substr(0, first_end)));
    }
    line.assign(text.substr(text.rfind('\n') + 1));
    split = false;
  }
  if (split) {
    lines.push_back(line);
  }
  return lines;
}
