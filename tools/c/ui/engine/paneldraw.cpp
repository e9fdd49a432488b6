/*
 * Paints a panel's labels and fields on the console. The redraw calls either leave a mark for
 * later or go straight to the drawing calls, where panelDrawField picks a routine by panel style,
 * field state and kind. Text values become cells with hot letters; typed values are first
 * converted to text and drawn under a text attribute that is set for the call and then put back.
 * The text helpers for list rows and aligned values draw nothing themselves.
 */
#include "ui/engine/paneldraw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "edit/front/edffield.h"
#include "ui/con/concells.h"
#include "ui/con/conoutput.h"
#include "ui/engine/refresh.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/treemarks.h"
#include "ui/field/fieldshow.h"
#include "ui/field/valtotext.h"
#include "ui/format/fmtlib.h"
#include "ui/format/ktformat.h"
#include "ui/menu/menudraw.h"
#include "ui/menu/menulayout.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelmut.h"

namespace {

constexpr uint8_t kButtonUnder = 0xDF;
constexpr uint8_t kButtonRight = 0xDC;
constexpr char kMoreLeftMark = 0x11, kMoreRightMark = 0x10;

// A text in width cells from (x, y), "~" marking hot letters unless the
// text is plain.  Rows of the usual widths are built on the stack; only a
// wider one takes the heap.
void drawText(int x, int y, const char* text, int width, uint8_t attr, uint8_t hot,
              bool plain = false) {
  if (width <= 0) return;
  constexpr int kStackCells = 256;
  ConCell stack[kStackCells];
  std::vector<ConCell> heap;
  ConCell* cells = stack;
  if (width > kStackCells) {
    heap.resize(static_cast<std::size_t>(width));
    cells = heap.data();
  }
  if (!plain && std::strchr(text, '~')) {
    cellsRenderHot(text, nullptr, cells, width, 0, attr, hot);
  } else {
    cellsFromText(cells, width, text, attr);
  }
  conWriteRun(x, y, width, cells);
}

// Takes the value as a C string, so it fits only fields that hold text; typed input values go
// through valToTextField.
const char* valueText(const PanelField* field) {
  return field->value ? static_cast<const char*>(field->value) : "";
}

}  // namespace

void fieldDrawItemText(int x, int y, const PanelField* f, uint32_t flags, int element) {
  const char* text = valueText(f);
  const uint8_t attr = uiColor(flags, element, f->color);
  // The hot colour only for a text that marks a hot part.
  const uint8_t hot = std::strchr(text, '~') ? uiColorEx(flags, element, f->color) : attr;
  drawText(x, y, text, f->width, attr, hot);
}

void fieldDrawValue(int x, int y, const PanelField* f, uint32_t flags, int element) {
  // A formatter may ask for an alignment, so such a field takes the aligned path.
  if (f->att && f->att->formatter)
    return fieldDrawAligned(x, y, uiColor(flags, element, f->color), f);
  char* text = valToTextField(f->value, f->width, f->length, f->valueType, nullptr, 0, f);
  const uint8_t attr = conSetTextAttr(uiColor(flags, element, f->color));
  // A failed conversion is drawn as empty text here, whereas fieldDrawAligned then draws nothing.
  fieldDrawText(x, y, text ? text : "", f->width, 0, f->state);
  conSetTextAttr(attr);
  std::free(text);
}

// Alignment 0 is right, 2 centred and any other left, which is also the choice without a
// formatter. A short text is padded to exactly the width; a long one only loses its front, so the
// answer can still exceed the width and the drawing has to cut it.
std::string fmtAlignedText(const std::string& text, int width, void* formatter) {
  const int length = static_cast<int>(text.size());
  if (width <= 0 || length == width) return text;
  const int align = formatter ? static_cast<int>(fmtCall(formatter, kFmtAlign, 255)) : 1;
  if (length > width) {
    const int start = formatter ? static_cast<int>(fmtCall(formatter, kFmtStart, 255)) : 0;
    // The formatter's start counts from 1, and 0 means none. "1234567" in width 5 gives "34567"
    // when right-aligned or with start 3. The limit on the next line keeps substr from throwing
    // when the start lies beyond the text.
    const int from = start > 0 ? start - 1 : align == 0 ? length - width : 0;
    return text.substr(static_cast<std::size_t>(std::min(from, length)));
  }
  const int blanks = width - length;
  // Centring puts the odd blank behind: 3 characters in width 10 get 3 blanks before and 4 after.
  const int before = align == 0 ? blanks : align == 2 ? blanks / 2 : 0;
  return std::string(static_cast<std::size_t>(before), ' ') + text +
         std::string(static_cast<std::size_t>(blanks - before), ' ');
}

void fieldDrawAligned(int x, int y, uint8_t attribute, const PanelField* f) {
  char* text = valToTextField(f->value, f->width, f->length, f->valueType, nullptr, 0, f);
  if (!text) return;
  // Converted in place before the text is measured and padded.
  if (f->state & kStateAnsi) cpAnsiToOem(text, text);
  const std::string shown = fmtAlignedText(text, f->width, f->att ? f->att->formatter : nullptr);
  std::free(text);
  const uint8_t attr = conSetTextAttr(attribute);
  fieldDrawText(x, y, shown.c_str(), f->width, 0, f->state);
  conSetTextAttr(attr);
}

bool fieldIsBlank(const PanelField* f) { return menuSeparatorText(valueText(f)); }

// Builds a list row as it appears: marks, then value, scrolled and cut to the field's width.
// Without a buffer the answer is a new string the caller frees; with one, the text is cut to size
// - 1 and terminated, and a size of 0 leaves the buffer untouched. A field without width gives
// null.
char* panelFieldListText(const Panel*, const PanelField* f, char* buffer, std::size_t size) {
  if (f->width <= 0) return nullptr;
  std::string marks;
  int offset = 0;
  std::string text;
  if (f->att && treeMarks(f->att->listSource, &marks, &offset)) {
    for (char c : marks)
      if (c != '~') text += c;
  }
  text += valueText(f);
  std::replace(text.begin(), text.end(), '\n', ' ');
  text.erase(0, std::min(static_cast<std::size_t>(offset), text.size()));
  // The arrows replace characters rather than adding any. A text of 12 with offset 3 and width 5
  // shows the left arrow, characters 4 to 6 counted from 0, and the right arrow.
  if (offset > 0 && !text.empty()) text[0] = kMoreLeftMark;
  const auto width = static_cast<std::size_t>(f->width);
  if (text.size() > width) {
    text.resize(width);
    text[width - 1] = kMoreRightMark;
  }
  if (!buffer) return strdup(text.c_str());
  if (size == 0) return buffer;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

void fieldDrawLines(int x, int y, const char* const* lines, int count, int first, int width,
                    int rows) {
  for (int i = 0; i < rows; ++i) {
    const int index = first + i;
    // Rows outside the list, and null lines, are drawn as empty text so that every row of the area
    // is written. No attribute is set here; the caller's current one applies.
    const char* line = index >= 0 && index < count && lines[index] ? lines[index] : "";
    fieldDrawText(x, y + i, line, width, 0, 0);
  }
}

void panelRedrawLabels(Panel* panel) {
  // When the drawing is deferred, only the mark is left and the idle call made; panelDrawLabelsNow
  // skips this test.
  if (deferMark(panel, true, false)) return uiIdle();
  panelDrawLabelsNow(panel);
}

void panelRedrawFields(Panel* panel) {
  if (deferMark(panel, false, true)) return uiIdle();
  panelDrawFieldsNow(panel);
}

void panelDrawLabelsNow(Panel* panel) {
  // Boxes are filled in a pass of their own, before any text, or a box later in the array would
  // wipe out a label inside it.
  for (int i = 0; i < panel->labelCount; ++i) {
    const PanelLabel& l = panel->labels[i];
    if (l.marker != kLabelBoxMarker || l.boxWidth == 0) continue;
    const int x = panel->x1 + l.boxX, y = panel->y1 + l.boxY;
    const uint8_t attr = uiColor(panel->flags, kElemBackground, l.attr);
    // The corners are inclusive, hence the - 1: a box at 2 with width 10 fills columns 2 to 11.
    boxFill(x, y, x + l.boxWidth - 1, y + l.boxHeight - 1, attr, l.frame);
  }
  for (int i = 0; i < panel->labelCount; ++i) {
    const PanelLabel& l = panel->labels[i];
    if (l.marker == kLabelBoxMarker || !l.text) continue;
    const int length = panelLabelLength(l);
    int column = l.x;
    const uint32_t align = (l.attr >> kLabelAlignShift) & 3;
    // Right alignment ignores l.x and ends one column before x2: with x1 = 0, x2 = 79 and length
    // 10 the text covers 69 to 78. Centring uses the room from l.x on, so the same text with l.x =
    // 0 starts at (79 - 0 - 10 + 1) / 2 = 35.
    if (align == 1) column = panel->x2 - panel->x1 - length;
    if (align >= 2) column = l.x + (panel->x2 - panel->x1 - l.x - length + 1) / 2;
    const uint8_t attr = uiColor(panel->flags, kElemLabel, l.attr);
    drawText(panel->x1 + column, panel->y1 + l.y, l.text, length, attr,
             uiColorEx(panel->flags, kElemLabel, l.attr));
  }
}

void fieldDrawButton(int x, int y, const PanelField* f, uint32_t flags, int element, bool pressed) {
  const uint8_t background = uiColor(flags, kElemBackground, f->color);
  const uint8_t hot = uiColorEx(flags, element, f->color);
  if (pressed) {
    // A pressed button moves one cell right onto the place of its shadow, so face and shadow cells
    // are cleared first; otherwise the old first letter and the shadow would remain.
    conFillRect(x, y, x + f->width, y + 1, ' ', background);
    drawText(x + 1, y, valueText(f), f->width, uiColor(flags, element, f->color), hot);
    return;
  }
  drawText(x, y, valueText(f), f->width, uiColor(flags, element, f->color), hot);
  // The high four bits keep the background colour and the ink becomes 0: background 0x17 gives
  // shadow 0x10. The shadow takes one column and one row beyond the field's size, which a layout
  // must leave free.
  const auto shadow = static_cast<uint8_t>(background & 0xF0);
  conFillRun(x + 1, y + 1, f->width, static_cast<uint16_t>(shadow << 8 | kButtonUnder));
  const ConCell right{kButtonRight, shadow};
  conWriteRun(x + f->width, y, 1, &right);
}

void panelDrawField(Panel* panel, PanelField* f) {
  // The order of the tests matters: a menu panel draws all its items itself, even those without
  // size, and a tree field goes to its own routine before the disabled state is looked at.
  if (panel->style & kStyleMenu) return menuDrawItem(panel, f, false);
  if (f->width == 0 || f->height == 0) return;
  const int x = panel->x1 + f->x, y = panel->y1 + f->y;
  if (f->state & kStateTree) return fieldDrawTree(panel, f, false);
  const bool input = (f->kind & kKindMask) == kFieldInput;
  if (f->state & kStateDisabled)
    return input ? fieldDrawValue(x, y, f, panel->flags, kElemLabel)
                 : fieldDrawItemText(x, y, f, panel->flags, kElemLabel);
  switch (f->kind & kKindMask) {
    case kFieldInput:
      return fieldDrawValue(x, y, f, panel->flags, kElemInput);
    case kFieldItem:
    case kFieldScrollText:
      return fieldDrawItemText(x, y, f, panel->flags, kElemInput);
    case kFieldColorItem:
      return fieldDrawItemText(x, y, f, panel->flags, kElemColorItem);
    case kFieldButton:
      return fieldDrawButton(x, y, f, panel->flags, kElemButton, false);
    case kFieldEditor:
    case kFieldShownText:
      return fieldDrawEditor(panel, f, true);
    case kFieldReadOnlyText:
      return fieldDrawEditor(panel, f, false);
    case kFieldListCells: {
      // A line of a list's row: its text as it is, in the list's label
      // colour (the row panel carries the list's colour set).
      const uint8_t attr = uiColor(panel->flags, kElemLabel, f->color);
      return drawText(x, y, valueText(f), f->width, attr, attr, true);
    }
    default:
      return;
  }
}

void panelDrawFieldsNow(Panel* panel) {
  // Fields are drawn in array order, so where two overlap the later one ends up on top.
  for (int i = 0; i < panel->fieldCount; ++i) panelDrawField(panel, &panel->fields[i]);
}
