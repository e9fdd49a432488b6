/*
 * Reads a file byte by byte into one line buffer, which addLine cuts into pieces and empties for
 * the next line.
 */
#include "dialog/dlgfilelines.h"

#include <cstdio>

#include "os/osfile.h"

namespace {

void trimLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

void addLine(std::string& line, std::size_t maxPiece, std::vector<std::string>& pieces) {
  trimLineEnd(line);
  std::size_t at = 0;
  // Runs at least once, so an empty line still gives one entry; maxPiece must be above 0 for at to
  // advance.
  do {
    std::string piece = line.substr(at, maxPiece);
    trimLineEnd(piece);
    pieces.push_back(std::move(piece));
    at += maxPiece;
  } while (at < line.size());
  line.clear();
}

}  // namespace

bool dlgReadPieces(const std::string& path, std::size_t maxPiece,
                   std::vector<std::string>& pieces) {
  FILE* file = osOpenRegularFile(path, "rb");
  if (!file) return false;
  std::string line;
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c == '\n')
      addLine(line, maxPiece, pieces);
    else
      line += static_cast<char>(c);
  }
  // A last line without an LF counts too, while a file ending in LF gets no extra entry.
  if (!line.empty()) addLine(line, maxPiece, pieces);
  std::fclose(file);
  return true;
}
