/*
 * Tells which part of a panel the mouse cell lies on. Field tests turn panel-relative places into
 * screen cells by adding x1 and y1, and the tree tests build on the field test, then compare the
 * column with the width of the marks less the scrolled part. Nothing is stored between calls; each
 * one asks the console for the mouse cell again.
 */
#include "ui/engine/mousehit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/con/coninput.h"
#include "ui/engine/treemarks.h"
#include "ui/panel/panellinks.h"

namespace {

struct Cell {
  int x, y;
};

Cell mouse() {
  Cell c{};
  conGetMousePos(&c.x, &c.y);
  return c;
}

bool multiLine(const PanelField* f) {
  const int kind = f->kind & kKindMask;
  return kind == kFieldEditor || kind == kFieldReadOnlyText;
}

bool neverHit(const PanelField* f) {
  const int kind = f->kind & kKindMask;
  return kind == kFieldInert || kind == kFieldShownText || (kind >= 9 && kind <= 14);
}

// The tree field's marks as shown and where the mouse is in the field.
struct TreeHit {
  bool onField = false;
  int column = 0;  // the mouse column from the field's start
  int cells = 0;   // the marks' cells
  int offset = 0;
  std::string marks;
};

TreeHit treeHit(const Panel* panel, const PanelField* f) {
  TreeHit hit;
  if (!f->att || !treeMarks(f->att->listSource, &hit.marks, &hit.offset)) return hit;
  if (!panelMouseOnField(panel, f)) return hit;
  hit.onField = true;
  hit.column = mouse().x - (panel->x1 + f->x);
  hit.cells = treeMarksCells(hit.marks);
  return hit;
}

}  // namespace

bool panelMouseInside(const Panel* panel) {
  const Cell m = mouse();
  return m.x >= panel->x1 && m.x <= panel->x2 && m.y >= panel->y1 && m.y <= panel->y2;
}

bool panelMouseOnField(const Panel* panel, const PanelField* f) {
  if (!panelFieldLinked(*f) || neverHit(f)) return false;
  const Cell m = mouse();
  const int x = panel->x1 + f->x, y = panel->y1 + f->y;
  if (m.x < x || m.x >= x + f->width) return false;
  if (multiLine(f)) return m.y >= y && m.y < y + f->height;
  return m.y == y;
}

// Where fields overlap, the one earlier in the array wins.
int panelFieldAtMouse(const Panel* panel) {
  for (int i = 0; i < panel->fieldCount; ++i)
    if (panelMouseOnField(panel, &panel->fields[i])) return i;
  return -1;
}

bool fieldMouseOnTreeText(const Panel* panel, const PanelField* f) {
  const TreeHit hit = treeHit(panel, f);
  const int marksShown = std::max(hit.cells - hit.offset, 0);
  if (!hit.onField || hit.column < marksShown) return false;
  if (!(f->state & kStateOffset)) return true;
  const int length =
      f->value ? static_cast<int>(std::strlen(static_cast<const char*>(f->value))) : 0;
  // What the offset exceeds the marks by is taken off the value. With 6 cells of marks, offset 8
  // and a value of 5, no marks show and columns 0 to 2 count as text.
  const int skipped = std::max(hit.offset - hit.cells, 0);
  return hit.column < marksShown + std::max(length - skipped, 0);
}

// With 7 cells of marks the sign is at column 4; an offset of 5 moves it to -1, which no mouse
// column in the field can equal. Testing onField first also ensures that the field has an `att` to
// read.
bool fieldMouseOnTreeMark(const Panel* panel, const PanelField* f) {
  const TreeHit hit = treeHit(panel, f);
  if (!hit.onField) return false;
  const char* source = f->att->listSource;
  if (source[0] != '+' && source[0] != '-') return false;
  // The sign is the second cell of the node mark, behind three cells a level.
  return hit.column == hit.cells - 3 - hit.offset;
}
