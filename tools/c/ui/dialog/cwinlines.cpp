/*
 * Cuts message texts into malloc'ed arrays of lines or pieces, and joins pieces or lines back into
 * a caller's buffer. A split hands over an array and its count, and both go together to the
 * matching free; joining pieces frees them itself. A null array means that its allocation failed,
 * and the count is then 0.
 */
#include "ui/dialog/cwinlines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool separator(char c) { return c == '|' || c == '\n'; }

char* copyOf(const char* text, std::size_t length) {
  auto* out = static_cast<char*>(std::malloc(length + 1));
  if (!out) return nullptr;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return out;
}

struct LineArray {
  char** lines = nullptr;
  int count = 0;
  int room = 0;
  int maxLines = -1;

  // The limit is tested just when the array is full, so more than maxLines pieces can be stored:
  // one text with maxLines 2 starts with room 1, grows to 4, and the fifth piece is dropped.
  void add(const char* text, std::size_t length) {
    if (count == room) {
      if (maxLines != -1 && count >= maxLines) return;
      // The result goes into grown first, so a failed realloc leaves the old array and its pieces
      // valid.
      auto* grown = static_cast<char**>(std::realloc(lines, sizeof(char*) * (room + 3)));
      if (!grown) return;
      lines = grown;
      room += 3;
    }
    if (char* piece = copyOf(text, length)) lines[count++] = piece;
  }
};

}  // namespace

char** cwinSplitLines(const char* const* texts, int count, int maxWidth, int maxLines,
                      int* outCount) {
  LineArray out;
  out.maxLines = maxLines;
  out.room = count > 0 ? count : 0;
  // One slot is asked for even without texts, because malloc(0) may return null and null here
  // means failure.
  out.lines = static_cast<char**>(std::malloc(sizeof(char*) * (out.room ? out.room : 1)));
  *outCount = 0;
  if (!out.lines) return nullptr;
  for (int t = 0; t < count; ++t) {
    const char* p = texts[t] ? texts[t] : "";
    if (t == 0)
      while (separator(*p)) ++p;
    while (*p) {
      std::size_t length = 0;
      while (p[length] && !separator(p[length])) ++length;
      if (maxWidth != -1 && length > static_cast<std::size_t>(maxWidth)) {
        // Position maxWidth itself may be the blank: with 5, "ab cd ef" gives "ab cd", while "abc
        // defg" goes back to position 3 and gives "abc".
        std::size_t cut = static_cast<std::size_t>(maxWidth);
        while (cut > 0 && p[cut] != ' ') --cut;
        length = cut > 0 ? cut : static_cast<std::size_t>(maxWidth);
      }
      out.add(p, length);
      p += length;
      while (*p == ' ' || separator(*p)) ++p;
    }
  }
  *outCount = out.count;
  return out.lines;
}

void cwinFreeLines(char** lines, int count) {
  if (!lines) return;
  for (int i = 0; i < count; ++i) std::free(lines[i]);
  std::free(lines);
}

char** cwinSplitText(const char* text, int width, int minPieces, int* outCount) {
  auto** pieces = static_cast<char**>(std::calloc(kSplitPiecesMax, sizeof(char*)));
  *outCount = 0;
  if (!pieces) return nullptr;
  const char* p = text ? text : "";
  int n = 0;
  while (*p && n < kSplitPiecesMax && width > 0) {
    std::size_t length = std::strlen(p);
    if (length > static_cast<std::size_t>(width)) {
      // Testing cut - 1 keeps the blank at the end of the piece, so no character is lost between
      // pieces: width 5 cuts "ab cd ef" into "ab " and "cd ef".
      std::size_t cut = static_cast<std::size_t>(width);
      while (cut > 0 && p[cut - 1] != ' ') --cut;
      length = cut > 0 ? cut : static_cast<std::size_t>(width);
    }
    pieces[n++] = copyOf(p, length);
    p += length;
  }
  while (n < minPieces && n < kSplitPiecesMax) pieces[n++] = copyOf("", 0);
  *outCount = n;
  return pieces;
}

void cwinFreeText(char** pieces, int count) { cwinFreeLines(pieces, count); }

void cwinJoinText(char** pieces, int count, char* out, std::size_t budget) {
  std::string joined;
  const std::size_t limit = budget > 0 ? budget - 1 : 0;
  for (int i = 0; i < count; ++i) {
    const char* p = pieces[i] ? pieces[i] : "";
    while (*p == ' ') ++p;
    std::size_t length = std::strlen(p);
    while (length > 0 && p[length - 1] == ' ') --length;
    if (!joined.empty() && joined.size() < limit) joined += ' ';
    joined.append(p, std::min(length, limit - joined.size()));
  }
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  // The joined text has at most budget - 1 characters, so the closing zero fits; with budget 0 out
  // is not touched, yet the pieces are still freed.
  if (budget > 0) std::memcpy(out, joined.c_str(), joined.size() + 1);
  cwinFreeText(pieces, count);
}

void cwinTraceText(char* buffer, std::size_t size, const char* const* lines, int count) {
  if (size == 0) return;
  std::size_t used = 0;
  buffer[0] = '\0';
  for (int i = 0; i < count; ++i) {
    if (!lines[i]) continue;
    const std::size_t gap = used ? 1 : 0, length = std::strlen(lines[i]);
    if (used + gap + length < size) {
      if (gap) buffer[used++] = ' ';
      std::memcpy(buffer + used, lines[i], length + 1);
      used += length;
      continue;
    }
    const std::size_t room = size - 1 - used;
    // With size 10 and nothing written yet, room is 9, so five characters and "..." go in, eight
    // in all.
    const std::size_t part = room > gap + 4 ? room - gap - 4 : 0;
    if (gap && part) buffer[used++] = ' ';
    std::memcpy(buffer + used, lines[i], part);
    used += part;
    std::memcpy(buffer + used, "...", std::min<std::size_t>(3, size - 1 - used));
    used += std::min<std::size_t>(3, size - 1 - used);
    buffer[used] = '\0';
    return;
  }
}
