// The console services the host puts into the extension callback table.
#include <cstdlib>
#include <cstring>

#include "ktl/host/ktlmainhost.h"
#include "ktl/ktlapi.h"
#include "ui/con/concursor.h"
#include "ui/con/conframe.h"
#include "ui/con/coninput.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/statline.h"
#include "ui/term/conterm.h"

namespace {

// The size taken from the settings while the console is not started.
struct SettledSize {
  // Once set, the same size is answered without reading the settings again, until
  // extScreenSizeReset clears it.
  bool taken = false;
  int32_t cols = 0, rows = 0;
};
SettledSize& settled() {
  static SettledSize s;
  return s;
}

// A screen copy: its size, then the cells of every row but the bottom one.
struct ScreenCopy {
  int32_t cols, rows;
  // Declared with one element but allocated for the whole copy, so valid indexes run up to cols *
  // rows - 1.
  ConCell cells[1];
};

void* extScreenSave() {
  const ConsoleState& s = conState();
  // A screen of one row or none gives a copy with a size and no cells. The block belongs to the
  // caller until extScreenRestore frees it.
  const int rows = s.rows > 1 ? s.rows - 1 : 0;
  const size_t n = size_t(s.cols) * size_t(rows);
  auto* copy = static_cast<ScreenCopy*>(std::malloc(sizeof(ScreenCopy) + n * sizeof(ConCell)));
  if (!copy) return nullptr;
  copy->cols = s.cols;
  copy->rows = rows;
  // Corners are inclusive: an 80 by 25 screen is read from 0,0 to 79,23, which is 1920 cells.
  if (n > 0) conReadCells(0, 0, s.cols - 1, rows - 1, copy->cells);
  return copy;
}

void extScreenRestore(void* saved) {
  auto* copy = static_cast<ScreenCopy*>(saved);
  if (!copy) return;
  // The size comes from the copy and not from the current screen, so the cells keep their row
  // length even when the screen has changed since the save.
  if (copy->cols > 0 && copy->rows > 0)
    conWriteCells(0, 0, copy->cols - 1, copy->rows - 1, copy->cells);
  std::free(copy);
}

// {key, console flags, event kind, three event words}.
int32_t extReadKey(int32_t* record, int32_t timeoutMs) {
  // A negative timeout becomes 0, since a direct cast would turn -1 into a wait of 4294967295.
  const int key = keyGetEx(uint32_t(timeoutMs < 0 ? 0 : timeoutMs));
  if (record) {
    // The record must have room for six words, 24 bytes. Only the key is filled and the rest stay
    // 0.
    std::memset(record, 0, 6 * sizeof(int32_t));
    record[0] = key;
  }
  return key;
}

void extFillAttr(int x, int y, int count, int attr) { conFillAttr(x, y, count, uint8_t(attr)); }
int extSetTextAttr(int attr) { return conSetTextAttr(uint8_t(attr)); }
int extGetTextAttr() { return conGetTextAttr(); }
int extWriteText(int x, int y, const char* text) { return conWriteText(x, y, text ? text : ""); }
int extWriteTextAttr(int x, int y, const char* text, int attr) {
  // The attribute is set for this one write and the former one put back, so later extWriteText
  // calls keep their colour.
  const uint8_t before = conSetTextAttr(uint8_t(attr));
  const int n = conWriteText(x, y, text ? text : "");
  conSetTextAttr(before);
  return n;
}
void extReadCells(int x1, int y1, int x2, int y2, ConCell* cells) {
  conReadCells(x1, y1, x2, y2, cells);
}
void extWriteCells(int x1, int y1, int x2, int y2, const ConCell* cells) {
  conWriteCells(x1, y1, x2, y2, cells);
}
void extCopyCells(int x1, int y1, int x2, int y2, int newX, int newY) {
  conMoveRect(x1, y1, x2, y2, newX, newY);
}
void extFillScreen(int ch, int attr) { conFillScreen(uint8_t(ch), uint8_t(attr)); }
void extFillRect(int x1, int y1, int x2, int y2, int ch, int attr) {
  conFillRect(x1, y1, x2, y2, uint8_t(ch), uint8_t(attr));
}
void extDrawFrame(int set, int attr, int x1, int y1, int x2, int y2) {
  conDrawFrame(set, uint8_t(attr), x1, y1, x2, y2);
}
void extCursorShape(int shape) { conSetCursorShape(shape); }
void extCursorPos(int x, int y) { conSetCursorPos(x, y); }
int extCursorInfo(int* x, int* y) { return conGetCursor(x, y); }
int extTermInfo(TermInfo* out) {
  if (out) conGetTermInfo(out);
  return out ? 1 : 0;
}
int extWritePadded(int x, int y, char* text, int size, int width) {
  // The size is tested before the cast, because a negative one would become a huge size_t.
  return text && size > 0 ? conWritePadded(x, y, text, size_t(size), width) : 0;
}
void extWriteBottom(const char* text) { statLineSetText(text); }
// Corners are inclusive and a cell counts two bytes: 0,0 to 79,24 gives 80 * 25 * 2 = 4000.
int extRectBytes(int x1, int y1, int x2, int y2) { return (x2 - x1 + 1) * (y2 - y1 + 1) * 2; }

intptr_t termAnswerZero() { return 0; }
void termNothing() {}
// A request for 0 bytes still allocates one, so a null answer means that memory ran out.
void* termAlloc(size_t size) { return std::calloc(1, size ? size : 1); }
void termFree(void* request) { std::free(request); }
void extInjectKey(const int32_t* record) {
  if (record) conInjectKey(record[0], record[1], record[2]);
}
void* extKtcomEnv() { return nullptr; }

// The cast drops the signature, so the compiler cannot tell when a function does not fit its slot.
// Changing the parameters of a function here changes what the slot's callers must pass.
void put(int slot, auto* function) { ktlApiSetSlot(slot, reinterpret_cast<void*>(function)); }

}  // namespace

void extScreenSize(int32_t* cols, int32_t* rows) {
  const ConsoleState& s = conState();
  int32_t c = s.cols, r = s.rows;
  if (!s.open) {
    SettledSize& size = settled();
    if (!size.taken) {
      int sc = 0, sr = 0;
      conBufferSizeSetting(&sc, &sr);
      // One zero dimension discards both: a setting of 100 by 0 gives 80 by 25, not 100 by 25.
      size.cols = sc == 0 || sr == 0 ? 80 : sc;
      size.rows = sc == 0 || sr == 0 ? 25 : sr;
      size.taken = true;
    }
    c = size.cols;
    r = size.rows;
  }
  if (cols) *cols = c;
  if (rows) *rows = r;
}

void extScreenSizeReset() { settled() = SettledSize{}; }

// Several services sit under two numbers, as 118 and 131 for writing text, so a replaced service
// has to be changed in both places.
void hostFillExtSlots() {
  for (int slot : {111, 138}) put(slot, extScreenSize);
  for (int slot : {112, 133}) put(slot, extScreenSave);
  for (int slot : {113, 134}) put(slot, extScreenRestore);
  for (int slot : {114, 137}) put(slot, extReadKey);
  put(115, extFillAttr);
  put(116, extSetTextAttr);
  put(117, extGetTextAttr);
  put(118, extWriteText);
  put(119, extWriteTextAttr);
  put(120, extReadCells);
  put(121, extWriteCells);
  put(122, extCopyCells);
  put(123, extFillScreen);
  put(124, extFillRect);
  put(125, extDrawFrame);
  put(126, extCursorShape);
  put(127, extCursorPos);
  put(128, extCursorInfo);
  put(129, extTermInfo);
  put(130, extWritePadded);
  put(131, extWriteText);
  put(132, extWriteTextAttr);
  put(135, extWriteBottom);
  put(136, extRectBytes);
  put(140, termAnswerZero);
  put(141, termNothing);
  put(142, termAlloc);
  put(143, termFree);
  put(144, termAnswerZero);
  for (int slot : {145, 146, 148}) put(slot, termNothing);
  put(147, termAnswerZero);
  for (int slot : {197, 198}) put(slot, termAnswerZero);
  put(199, extInjectKey);
  put(217, extKtcomEnv);
}
