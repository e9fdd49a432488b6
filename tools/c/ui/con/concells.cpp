#include "ui/con/concells.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void cellsFill(ConCell* cells, int n, uint8_t ch, uint8_t attr) {
  if (n > 0) conFillCells(cells, static_cast<std::size_t>(n), ConCell{ch, attr});
}

void cellsSetAttr(ConCell* cells, int n, uint8_t attr) {
  for (int i = 0; i < n; ++i) cells[i].attr = attr;
}

void cellsFromText(ConCell* cells, int n, const char* text, uint8_t attr) {
  // The text's length first, so the copy runs without a test per cell.
  const int length =
      text && n > 0 ? static_cast<int>(strnlen(text, static_cast<std::size_t>(n))) : 0;
  int i = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time, each paired with the attribute.
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  for (; i + 16 <= length; i += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(chars, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(chars, attrs));
  }
#endif
  for (; i < length; ++i) cells[i] = {static_cast<uint8_t>(text[i]), attr};
  cellsFill(cells + length, n - length, ' ', attr);
}

void cellsOverlayAttr(ConCell* cells, int n, const char* attrs) {
  for (int i = 0; i < n && attrs && attrs[i]; ++i) {
    const auto attr = static_cast<uint8_t>(attrs[i]);
    if (attr != kAttrKeep) cells[i].attr = attr;
  }
}

int strLenNoTilde(const char* text) {
  int length = 0;
  for (; text && *text; ++text)
    if (*text != '~') ++length;
  return length;
}

namespace {

// Renders a text with its "~" marks from cell `at` up to `end`, starting
// in the normal attribute; answers the cell after the last written and
// leaves the attribute in force in `current`.
int renderMarked(const char* text, ConCell* cells, int at, int end, uint8_t normalAttr,
                 uint8_t hotAttr, uint8_t& current) {
  current = normalAttr;
  for (; text && *text && at < end; ++text) {
    if (*text == '~')
      current = current == normalAttr ? hotAttr : normalAttr;
    else
      cells[at++] = {static_cast<uint8_t>(*text), current};
  }
  return at;
}

}  // namespace

void cellsRenderHot(const char* text, const char* right, ConCell* cells, int n, int indent,
                    uint8_t normalAttr, uint8_t hotAttr) {
  if (n <= 0) return;
  const int lead = std::clamp(indent, 0, n);
  cellsFill(cells, lead, ' ', normalAttr);
  uint8_t current = normalAttr;
  int at = renderMarked(text, cells, lead, n, normalAttr, hotAttr, current);
  if (at < n && right) {
    const int rightLength = strLenNoTilde(right);
    if (rightLength + lead < n - lead) {
      const int start = std::max(at, n - lead - rightLength);
      cellsFill(cells + at, start - at, ' ', current);
      at = renderMarked(right, cells, start, n, normalAttr, hotAttr, current);
    }
  }
  cellsFill(cells + at, n - at, ' ', current);
}
