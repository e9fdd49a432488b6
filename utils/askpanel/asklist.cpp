/*
 * Supplies the dialog with its lines, its start row, its search strings and the row a search leads
 * to. Rows are 0-based indexes into the caller's vector, and nothing is kept between calls except
 * the converted marker.
 */
#include "asklist.h"

#include "codepage/cpgconvert.h"
#include "codepage/cpgtext.h"
#include "dialog/dlgfilelines.h"

namespace {

constexpr std::size_t kPieceLimit = 999;

const std::string& startMarker() {
  // The literal is UTF-8 while the lines are CP1251; without the conversion its Cyrillic part
  // would not match.
  static const std::string marker =
      cpgRecode("--------- Удаление устаревших файлов БД", CPG_CP_UTF8, 1251);
  return marker;
}

}  // namespace

bool askReadList(const std::string& path, std::vector<std::string>& lines) {
  return dlgReadPieces(path, kPieceLimit, lines);
}

int askStartLine(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(startMarker()) != std::string::npos) return static_cast<int>(i);
  return 0;
}

std::vector<std::string> askSplitSearch(std::string_view searchStrings) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at <= searchStrings.size()) {
    std::size_t bar = searchStrings.find('|', at);
    if (bar == std::string_view::npos) bar = searchStrings.size();
    // For "a||b" the bars found are 1, 2 and the end, 4: "a" is kept, the empty piece at 2
    // skipped, "b" kept, and at = 5 ends the loop.
    if (bar > at) pieces.emplace_back(searchStrings.substr(at, bar - at));
    at = bar + 1;
  }
  return pieces;
}

int askSearch(const std::vector<std::string>& lines, int from, std::string_view text,
              bool forward) {
  // Without this test a forward search from -1 would start at row 0. An empty text matches any
  // line, so it moves one row.
  if (from < 0) return from;
  const int step = forward ? 1 : -1;
  for (int at = from + step; at >= 0 && at < static_cast<int>(lines.size()); at += step)
    if (lines[at].find(text) != std::string::npos) return at;
  return from;
}
