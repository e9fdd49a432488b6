// The key entries of the two viewing windows: the hex window's byte moves
// and position prompts, and the list window whose current line is the
// selection.  Both take a key or the command it maps to.
#include <cstdint>
#include <utility>

#include "con/coninput.h"
#include "con/keycodes.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/win/editwin.h"
#include "edit/win/edwkeys.h"

namespace {

constexpr int kMouseLeftDrag = 516, kMouseRightDrag = 519;

int32_t clampOffset(int32_t offset, int32_t length, int mask) {
  if (offset > length) offset = length;
  if (offset < 0) offset = 0;
  return offset & mask;
}

// A position the creator gives (negative: none) becomes the first byte;
// the creator pushes the key back for its prompt.
bool askOffset(EditWindow* w, int code, int key, int32_t length, int mask) {
  const int answer = w->notify(w, code, &key);
  if (answer < 0) return false;
  w->byteOffset = clampOffset(answer, length, mask);
  return true;
}

int32_t lastLine(TextDoc* d) {
  if (d->lineCount < 0) {
    int32_t offset = 0;
    docLineToOffsetR(d, INT32_MAX, &offset);
  }
  return d->lineCount < 0 ? 0 : d->lineCount;
}

// The current line as the selection: marked as a persistent line block and
// scrolled into view.
void selectLine(EditWindow* w, int32_t line) {
  TextDoc* d = w->document;
  d->blockMode = kBlockNone;
  docGoto(d, line, 0);
  docBeginBlock(d, kBlockLines);
  edwGotoPos(w, line, 0, 0, 0);
  edwRedraw(w);
}

// The current line into the shared line buffer, NUL-terminated.
void copyCurrentLine(TextDoc* d) {
  int32_t offset = 0;
  if (docLineToOffsetR(d, d->line, &offset) != d->line) {
    docLineBuf[0] = 0;
    return;
  }
  docSetPos(d, offset);
  int32_t n = 0;
  for (int c; n < 2 * docMaxLine && (c = docGetChar(d)) >= 0 && c != '\n';)
    docLineBuf[n++] = static_cast<char>(c);
  docLineBuf[n] = 0;
}

}  // namespace

int edwHexKey(EditWindow* w, int key, int) {
  TextDoc* d = w->document;
  if (!d) return 0;
  int mask = -1;
  const int perRow = w->layout(w->width, &mask);
  const int32_t length = docWindowLength(d);
  const int32_t page = (w->height - 1) * perRow;
  const int32_t limit = w->width - 10 > 0 ? w->width - 10 : 0;
  int32_t& at = w->byteOffset;
  if (key >= '0' && key <= '9') {
    if (!askOffset(w, kEdwNoteHexGoto, key, length, mask)) return 1;
  } else if (key == kEdwKeyF3 || key == kEdwGotoLine) {
    if (!askOffset(w, kEdwNoteHexFind, key, length, mask)) return 1;
  } else if (key == kEdwKeyUp || key == kEdwUp) {
    at = clampOffset(at - perRow, length, mask);
  } else if (key == kEdwKeyDown || key == kEdwDown) {
    if (at + perRow < length) at += perRow;
  } else if (key == kEdwKeyLeft || key == kEdwLeft) {
    if (w->leftColumn > 0) --w->leftColumn;
  } else if (key == kEdwKeyRight || key == kEdwRight) {
    if (w->leftColumn < limit) ++w->leftColumn;
  } else if (key == kEdwKeyPgUp || key == kEdwPgUp) {
    at = clampOffset(at - page, length, mask);
  } else if (key == kEdwKeyPgDn || key == kEdwPgDn) {
    if (at + page < length) at += page;
  } else if (key == kEdwKeyCtrlPgUp || key == kEdwTop) {
    at = 0;
  } else if (key == kEdwKeyCtrlPgDn || key == kEdwBottom) {
    at = clampOffset((length > 0 ? length - 1 : 0) - page, length, mask);
  } else if (key == kEdwHexSwap) {
    std::swap(w->formatLine, w->altFormatLine);
    std::swap(w->layout, w->altLayout);
    w->layout(w->width, &mask);
    at &= mask;
  } else {
    return 0;
  }
  edwRedraw(w);
  return 1;
}

int edwListKey(EditWindow* w, int key, int) {
  TextDoc* d = w->document;
  if (!d) return 0;
  if (key == kKeyEnter || key == kMouseDouble) {
    copyCurrentLine(d);
    return 1;
  }
  const int32_t line = d->line;
  if (key == kEdwKeyUp || key == kEdwUp || key == kEdwKeyWheelForward || key == kEdwWheelUp) {
    if (line > 0) selectLine(w, line - 1);
    return 1;
  }
  if (key == kEdwKeyDown || key == kEdwDown || key == kEdwKeyWheelBack || key == kEdwWheelDown) {
    if (line < lastLine(d)) selectLine(w, line + 1);
    return 1;
  }
  if (key == kMouseLeftDown || key == kMouseRightDown || key == kMouseLeftDrag ||
      key == kMouseRightDrag) {
    int x = 0, y = 0;
    conGetMousePos(&x, &y);
    const int32_t row = y - w->top, target = w->topLine + row;
    if (x < w->left || x >= w->left + w->width || row < 0 || row >= w->height) return 0;
    if (target != line && target <= lastLine(d)) selectLine(w, target);
    return 1;
  }
  return 0;
}
