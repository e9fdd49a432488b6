/*
 * Edits a field whose text and cursor are held by a formatter, reached through fmtCall, rather
 * than in the caller's buffer. Each turn of the key loop reads text and cursor back from the
 * formatter, draws them, waits for one key and hands it on as a formatter call. The caller's
 * buffer is an output copy, while scroll, edit state and insert flag are read at entry and written
 * back at exit. A field without a formatter goes to fieldEditLine.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "ui/con/concursor.h"
#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/uiservices.h"
#include "ui/field/fieldedit.h"
#include "ui/field/fieldeditkeys.h"
#include "ui/field/fieldshow.h"
#include "ui/format/fmtlib.h"
#include "ui/format/ktformat.h"

namespace {

using namespace fieldedit;

enum : int { kFirstMouseKey = 508, kLastMouseKey = 521 };
enum : int { kMoveHome = 0, kMoveLeft = 1, kMoveRight = 2, kMoveEnd = 3 };
constexpr int kMaxDelimiters = 5;
constexpr int kAlignRight = 0, kAlignCentre = 2;

// Copies the text, so a string taken before an edit still holds the old text afterwards; the key
// loop relies on this to compare and to restore.
std::string textOf(void* formatter) {
  const char* text = reinterpret_cast<const char*>(fmtCall(formatter, kFmtGetText));
  return text ? text : "";
}

int cursorOf(void* formatter) { return static_cast<int>(fmtCall(formatter, kFmtEditCursor, -1)); }

// Blanks before a text shorter than the field, by the formatter's alignment.
int padBefore(void* formatter, int length, int width) {
  // The remainder goes to the right when centring: 5 characters in 10 cells get 2 blanks before
  // and 3 after.
  if (length >= width) return 0;
  const intptr_t align = fmtCall(formatter, kFmtAlign, 255);
  if (align == kAlignRight) return width - length;
  return align == kAlignCentre ? (width - length) / 2 : 0;
}

// The text into the caller's buffer (at most bufSize - 1 characters).
void copyOut(const std::string& text, char* buffer, int bufSize) {
  // Returning here also keeps bufSize - 1 from going negative and turning into a huge size_t.
  if (bufSize < 1) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufSize - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

bool mouseOnField(int x, int y, int width) {
  const ConInputState& in = conInput();
  return in.mouseY == y && in.mouseX >= x && in.mouseX < x + width;
}

}  // namespace

void fmtEditHome(void* formatter) { fmtCall(formatter, kFmtEditMove, kMoveHome); }
void fmtEditLeft(void* formatter) { fmtCall(formatter, kFmtEditMove, kMoveLeft); }
void fmtEditRight(void* formatter) { fmtCall(formatter, kFmtEditMove, kMoveRight); }
void fmtEditEnd(void* formatter) { fmtCall(formatter, kFmtEditMove, kMoveEnd); }
void fmtEditInsertKey(void* formatter, int insert) {
  fmtCall(formatter, kFmtEditInsert, insert ? 1 : 0);
}
void fmtEditBackspace(void* formatter) { fmtCall(formatter, kFmtEditDelete, 0); }
void fmtEditDelete(void* formatter) { fmtCall(formatter, kFmtEditDelete, 1); }
void fmtEditClick(void* formatter, int position) {
  // A click on the blanks before the text gives a negative position, and -1 is the value cursorOf
  // passes to read the cursor, so negatives become 0.
  fmtCall(formatter, kFmtEditCursor, std::max(position, 0));
}

int fmtEditAdjustView(int cursor, int scroll, int width, int length) {
  if (width <= 0 || length <= width) return 0;
  if (cursor < scroll) return cursor;
  // The + 1 keeps the cursor in the last cell: cursor 25 in width 10 gives a view from 16.
  if (cursor >= scroll + width) return cursor - width + 1;
  // Pulls the view back after the text has shrunk, leaving one cell for a cursor behind the last
  // character: length 15, width 10, scroll 8 gives 6.
  return std::min(scroll, std::max(length - width + 1, 0));
}

bool fmtIsDelimiter(void* formatter, int c) {
  const char* delimiters = reinterpret_cast<const char*>(fmtCall(formatter, kFmtDelimiters));
  if (!delimiters || c == 0) return false;
  // Looks at no more than five bytes, so a full set of delimiters needs no terminator.
  return std::memchr(delimiters, c, strnlen(delimiters, kMaxDelimiters)) != nullptr;
}

bool fieldEditsThroughFormatter(const PanelField* field) {
  void* formatter = field && field->att ? field->att->formatter : nullptr;
  if (!formatter) return false;
  return fmtCall(formatter, kFmtVersion) <= 5 || fmtCall(formatter, kFmtCapability, 255) == 1;
}

int fieldEditFormatted(int x, int y, char* buffer, int* scroll, int* cursor, int width, int bufSize,
                       int* editState, int* insert, const PanelField* field, int editable,
                       int* changed) {
  void* formatter = field && field->att ? field->att->formatter : nullptr;
  if (!formatter)
    return fieldEditLine(x, y, buffer, scroll, cursor, width, bufSize, editState, insert, field,
                         editable, changed);
  if (changed) *changed = 0;
  int state = *editState, ins = *insert, view = *scroll;
  bool anyChange = false;
  fmtEditInsertKey(formatter, ins);
  fmtCall(formatter, kFmtEditStart);
  // Only a fresh field starts its view from 0; otherwise the caller's scroll is kept and adjusted
  // in the loop. The incoming cursor value is not read, since the formatter has its own.
  if (state == kFresh)
    view = fmtEditAdjustView(cursorOf(formatter), 0, width,
                             static_cast<int>(textOf(formatter).size()));
  conSetCursorShape(editCursorShape(ins));
  const uint32_t style = field->state;
  int key = 0;
  for (;;) {
    const std::string text = textOf(formatter);
    const int length = static_cast<int>(text.size());
    const int at = cursorOf(formatter);
    view = fmtEditAdjustView(at, view, width, length);
    // Blanks are added only when the text is shorter than the field, and then the view is 0, so
    // pad and view do not mix. Right-aligned "123" in 10 cells has pad 7, and cursor 1 lands at x
    // + 8.
    const int pad = padBefore(formatter, length, width);
    const std::string shown = std::string(static_cast<std::size_t>(pad), ' ') + text;
    fieldDrawText(x, y, shown.c_str(), width, view, style);
    conSetCursorPos(x + pad + at - view, y);
    copyOut(text, buffer, bufSize);
    key = keyRead();
    if (key == kKeyHome || key == kKeyLeft || key == kKeyRight || key == kKeyEnd) {
      if (key == kKeyHome) fmtEditHome(formatter);
      if (key == kKeyLeft) fmtEditLeft(formatter);
      if (key == kKeyRight) fmtEditRight(formatter);
      if (key == kKeyEnd) fmtEditEnd(formatter);
      state = kPositioned;
    } else if (key == kKeyInsert) {
      ins = !ins;
      fmtEditInsertKey(formatter, ins);
      conSetCursorShape(editCursorShape(ins));
      state = kPositioned;
    } else if (editable && (key == kKeyBackspace || key == kKeyDelete)) {
      if (key == kKeyBackspace) fmtEditBackspace(formatter);
      if (key == kKeyDelete) fmtEditDelete(formatter);
      state = kChanged;
    } else if ((key == kMouseLeftDown || (key >= kFirstMouseKey && key <= kLastMouseKey)) &&
               mouseOnField(x, y, width)) {
      // The inverse of the cursor column above: with pad 7, a click at x + 8 gives position 1.
      fmtEditClick(formatter, conInput().mouseX - x - pad + view);
      state = kPositioned;
    } else if (editable && key >= 32 && key <= 255) {
      const bool clear = state == kFresh && !fmtIsDelimiter(formatter, key);
      if (clear) fmtCall(formatter, kFmtEditClear);
      if (fmtCall(formatter, kFmtEditPut, key) != 1) {
        if (clear) {
          // Uses the copy from the top of this turn, taken before the clear, and puts the cursor
          // back last, after the restart.
          fmtCall(formatter, kFmtSetText, reinterpret_cast<intptr_t>(text.c_str()));
          fmtCall(formatter, kFmtEditStart);
          fmtCall(formatter, kFmtEditCursor, at);
        }
        uiBeep(1);
        // Skips the change test and leaves the state alone, so after a refused first character the
        // next one still counts as fresh.
        continue;
      }
      state = kChanged;
    } else if (!anyChange || fmtCall(formatter, kFmtEditComplete) == 1) {
      break;
    } else {
      uiBeep(1);
      continue;
    }
    // Compares texts instead of trusting the key: Backspace that removes nothing sets kChanged but
    // not anyChange. Once set, it stays set even if later keys bring the first text back.
    if (textOf(formatter) != text) anyChange = true;
  }
  conSetCursorShape(kCursorHidden);
  copyOut(textOf(formatter), buffer, bufSize);
  *scroll = view;
  *cursor = cursorOf(formatter);
  *editState = state;
  *insert = ins;
  if (changed) *changed = anyChange ? 1 : 0;
  return key;
}
