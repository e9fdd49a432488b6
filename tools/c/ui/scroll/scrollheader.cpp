// The column header: a box of three lines (four with two-line titles)
// above the rows, one column wider than the rows on either side.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/con/conoutput.h"
#include "ui/help/uisilent.h"
#include "ui/panel/colorset.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrolldraw.h"

namespace {

// CP866 box characters: left edge, separator, right edge, filler.
// The corners of the marked column: left and right (none on the title line).
struct BoxLine {
  char left, scrolledLeft, separator, right, fill;
  char markLeft, markRight;
};
constexpr BoxLine kTop{'\xD6', '\xC2', '\xC2', '\xB7', '\xC4', '\xDA', '\xBF'};
constexpr BoxLine kTitle{'\xBA', '\xB3', '\xB3', '\xBA', ' ', 0, 0};
constexpr BoxLine kBottom{'\xC7', '\xC5', '\xC5', '\xB6', '\xC4', '\xC3', '\xB4'};

// The title split for two lines: the first line ends after the last '.'
// or '-' before the column width, else at the last blank within it.
void splitTitle(const std::string& title, int width, std::string* first, std::string* second) {
  std::size_t cut = std::string::npos;
  for (int i = width - 1; i >= 0 && cut == std::string::npos; --i)
    if (title[i] == '.' || title[i] == '-') cut = static_cast<std::size_t>(i) + 1;
  for (int i = width; i >= 0 && cut == std::string::npos; --i)
    if (title[i] == ' ') cut = static_cast<std::size_t>(i);
  if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(width);
  *first = title.substr(0, cut);
  std::size_t rest = cut;
  while (rest < title.size() && title[rest] == ' ') ++rest;
  *second = title.substr(rest, static_cast<std::size_t>(width));
}

bool moreToTheRight(ScrollPanel* list) {
  const int last = scrollLastField(list);
  return last >= list->list.firstColumn + list->list.rowPanel.fieldCount;
}

struct Header {
  ScrollPanel* list;
  char* line;
  int x, y;
  uint8_t attr;
  bool scrolledLeft;
  bool more;

  // One header line: the edge, each shown column's text or filler and a
  // separator, the last separator by the cut and right-hand state.
  void draw(const BoxLine& box, const std::string* texts) {
    const Panel& row = list->list.rowPanel;
    const int size = list->list.rowWidth + 2;
    std::memset(line, ' ', static_cast<std::size_t>(size));
    line[0] = scrolledLeft ? box.scrolledLeft : box.left;
    int end = 1;
    for (int i = 0; i < row.fieldCount; ++i) {
      const PanelField& f = row.fields[i];
      if (f.width <= 0 || (f.kind & kKindHidden)) continue;
      for (int c = 0; c < f.width && 1 + f.x + c < size; ++c) {
        const std::string& text = texts ? texts[i] : std::string();
        line[1 + f.x + c] = texts ? (c < static_cast<int>(text.size()) ? text[c] : ' ') : box.fill;
      }
      end = 1 + f.x + f.width;
      if (end < size) line[end] = box.separator;
    }
    if (end < size) {
      const bool cut = list->list.lastCut;
      line[end] = cut ? box.fill : more ? box.separator : box.right;
      ++end;
    }
    // Blanks to the end of the line: a narrower window of columns leaves
    // nothing of a wider header drawn before it.
    line[size] = '\0';
    conWriteText(x, y, line);
    drawMarked(box, size);
    ++y;
  }

  // The marked column's part of the line again, from its left boundary to
  // its right one, in its own colour and corners.
  void drawMarked(const BoxLine& box, int size) {
    const Panel& row = list->list.rowPanel;
    const int i = list->list.markedColumn - 1 - list->list.firstColumn;
    if (i < 0 || i >= row.fieldCount) return;
    const PanelField& f = row.fields[i];
    if (f.width <= 0 || (f.kind & kKindHidden) || f.x >= size) return;
    const int from = f.x, to = std::min(f.x + f.width + 1, size - 1);
    std::string part(line + from, line + to + 1);
    if (box.markLeft) part.front() = box.markLeft;
    // A column cut at the right edge has no boundary there.
    if (box.markRight && part.back() != box.fill) part.back() = box.markRight;
    const uint8_t kept = conSetTextAttr(uiColorEx(0, kElemLabel, 0));
    conWriteText(x + from, y, part.c_str());
    conSetTextAttr(kept);
  }
};

}  // namespace

void scrollDrawHeader(ScrollPanel* list) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  if (!(p.style & kStyleListHeader) || uiIsSilent() || !s.headerBuffer) return;
  const Panel& row = s.rowPanel;
  const bool twoLines = s.columnBlock && s.columnBlock->twoLineHeader;
  std::vector<std::string> first(row.fieldCount), second(row.fieldCount);
  for (int i = 0; i < row.fieldCount; ++i) {
    const PanelField& f = row.fields[i];
    const std::string title = scrollColumnTitle(p.fields[s.firstColumn + i]);
    const int width = f.width > 0 ? f.width : 0;
    if (twoLines && static_cast<int>(title.size()) > width) {
      splitTitle(title, width, &first[i], &second[i]);
    } else {
      first[i] = title.substr(0, static_cast<std::size_t>(width));
    }
  }
  Header header{list,
                s.headerBuffer,
                p.x1 + s.rowX - 1,
                p.y1 + s.rowY - (twoLines ? 4 : 3),
                uiColor(row.flags, kElemLabel, 0),
                s.firstColumn > scrollFirstField(list),
                moreToTheRight(list)};
  const uint8_t attr = conSetTextAttr(header.attr);
  header.draw(kTop, nullptr);
  header.draw(kTitle, first.data());
  if (twoLines) header.draw(kTitle, second.data());
  header.draw(kBottom, nullptr);
  conSetTextAttr(attr);
}
