/*
 * Turns a node's source text into line-drawing marks and paints them on one screen row, followed
 * by the value. treeMarks parses, treeMarksCells measures, and fieldDrawTree treats marks and
 * value as one long line seen through a window that starts at the offset and is as wide as the
 * field.
 */
#include "ui/engine/treemarks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/con/concells.h"
#include "ui/con/conoutput.h"
#include "ui/panel/colorset.h"

namespace {

constexpr char kBar = '|';

const char* valueText(const PanelField* f) {
  return f->value ? static_cast<const char*>(f->value) : "";
}

}  // namespace

bool treeMarks(const char* source, std::string* marks, int* offset) {
  if (!source || !*source) return false;
  // The search starts after the node character, so a comma in that place is not taken for the
  // separator.
  const char* comma = std::strchr(source + 1, ',');
  if (!comma || comma == source + 1) return false;
  const std::string levels(source + 1, comma);
  marks->clear();
  // The last level is left out here because it shapes the node mark instead. "+|L,3" gives a bar
  // and "[~+~] ", 7 cells, with offset 3.
  for (std::size_t i = 0; i + 1 < levels.size(); ++i)
    marks->append(levels[i] == kBar ? " \xB3 " : "   ");
  const char node = source[0], last = levels.back();
  if (node == ' ') {
    marks->append(last == kBar ? " \xC3\xC4 " : last == 'L' ? " \xC0\xC4 " : "    ");
  } else if (node == '+' || node == '-') {
    marks->append("[~").append(1, node).append("~] ");
  } else {
    marks->append("    ");
  }
  *offset = std::max(0, std::atoi(comma + 1));
  return true;
}

int treeMarksCells(const std::string& marks) { return strLenNoTilde(marks.c_str()); }

void fieldDrawTree(Panel* panel, PanelField* f, bool focused) {
  if (f->width <= 0 || f->height <= 0) return;
  std::string marks;
  int offset = 0;
  if (!f->att || !treeMarks(f->att->listSource, &marks, &offset)) return;
  const int x = panel->x1 + f->x, y = panel->y1 + f->y;
  const int cells = treeMarksCells(marks);
  std::vector<ConCell> row(static_cast<std::size_t>(cells));
  cellsRenderHot(marks.c_str(), nullptr, row.data(), cells, 0,
                 uiColor(panel->flags, kElemLabel, f->color),
                 uiColorEx(panel->flags, kElemLabel, f->color));
  // With 7 cells, offset 3 and width 20, 4 mark cells are shown and 16 remain for the value.
  const int shown = std::min(std::max(cells - offset, 0), static_cast<int>(f->width));
  if (shown > 0) conWriteRun(x, y, shown, row.data() + offset);
  if ((f->kind & kKindMask) != kFieldItem || shown >= f->width) return;
  const int rest = f->width - shown;
  const char* value = valueText(f);
  // Offset 9 over 7 mark cells skips 2 value characters; the cap at the value's length keeps the
  // pointer inside the string.
  const int skip = std::min(std::max(offset - cells, 0), static_cast<int>(std::strlen(value)));
  std::vector<ConCell> text(static_cast<std::size_t>(rest));
  cellsFromText(text.data(), rest, value + skip,
                uiColor(panel->flags, focused ? kElemItemFocused : kElemColorItem, f->color));
  conWriteRun(x + shown, y, rest, text.data());
}
