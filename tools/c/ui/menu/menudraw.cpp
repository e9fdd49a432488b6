/*
 * Draws one field of a menu panel. menuDrawItem sends values that are not texts to fieldDrawValue
 * and separators straight to draw; for other texts shownText adds the blanks, hot-key marks and
 * sub-menu mark, and draw renders exactly the field's width into cells and writes them as one run.
 */
#include "ui/menu/menudraw.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/fieldtype.h"
#include "ui/con/concells.h"
#include "ui/con/conoutput.h"
#include "ui/engine/paneldraw.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menuhotkeys.h"
#include "ui/menu/menulayout.h"
#include "ui/panel/colorset.h"

namespace {

constexpr std::size_t kMaxText = 511;
constexpr char kSubMenuMark = '\x10';

std::string withoutMarks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '~') out += c;
  return out;
}

// The text as drawn, "~" marking the hot-key letter when it has one.
std::string shownText(const char* value, const PanelField* f, const MenuItem* item, bool onTopRow) {
  std::string text(value, strnlen(value, kMaxText));
  std::size_t hot = item && item->hotKey != kMenuNoHotKey ? item->hotKey : std::string::npos;
  if (hot != std::string::npos && text.find('~') == std::string::npos && hot < text.size()) {
    // The closing mark goes in first, so that the index of the opening one still holds: "Open"
    // with hot key 0 becomes "O~pen" and then "~O~pen".
    text.insert(hot + 1, 1, '~');
    text.insert(hot, 1, '~');
  }
  if (text.empty() || text[0] != ' ') text.insert(0, 1, ' ');
  // The line above leaves at least one character, so back() is valid; an empty text ends up as a
  // single blank.
  if (text.back() != ' ') text += ' ';
  const int length = menuTextWidth(text.c_str());
  // Two cells are kept for the mark and its blank. With width 20 and length 6, 12 blanks are added
  // and 6 + 12 + 2 fills the field.
  if (item && item->subCount > 0 && !onTopRow && f->width >= length + 2) {
    text.append(static_cast<std::size_t>(f->width - length - 2), ' ');
    text += kSubMenuMark;
    text += ' ';
  }
  return text;
}

void draw(int x, int y, int width, const std::string& text, uint8_t attr, uint8_t hot,
          bool marked) {
  std::vector<ConCell> cells(static_cast<std::size_t>(width));
  if (marked) {
    cellsRenderHot(text.c_str(), nullptr, cells.data(), width, 0, attr, hot);
  } else {
    cellsFromText(cells.data(), width, withoutMarks(text).c_str(), attr);
  }
  conWriteRun(x, y, width, cells.data());
}

}  // namespace

void menuDrawItem(Panel* panel, PanelField* f, bool focused) {
  // This also keeps a negative width from becoming a huge cell count in draw.
  if (f->width <= 0 || f->height <= 0) return;
  const int x = panel->x1 + f->x, y = panel->y1 + f->y;
  int element = focused ? kElemItemFocused : kElemColorItem;
  if ((f->valueType & kFtCodeMask) != FT_STRING)
    return fieldDrawValue(x, y, f, panel->flags, element);
  const char* value = f->value ? static_cast<const char*>(f->value) : "";
  const uint8_t attr = uiColor(panel->flags, element, f->color);
  if (menuSeparatorText(value)) return draw(x, y, f->width, value, attr, attr, false);
  const MenuItem* item = menuFieldItem(panel, static_cast<int>(f - panel->fields));
  // y is a screen row, so a panel placed at the top edge shows its first row without sub-menu
  // marks.
  const std::string text = shownText(value, f, item, y == 0);
  const bool off = f->kind & kKindSkip;
  // The skip state outranks the focus: a focused item that is off is drawn in this element too.
  if (off) element = kElemButton;
  draw(x, y, f->width, text, uiColor(panel->flags, element, f->color),
       uiColorEx(panel->flags, element, f->color), !off && item && item->hotKey != kMenuNoHotKey);
}
