/*
 * Edits one line of text in the caller's buffer, key by key, until a key it does not handle ends
 * the call and is returned. Each round draws, takes a snapshot, reads a key and lets a method of
 * Edit move the cursor or alter the text in place. A typed character that does not fit or fails
 * the value check is undone from the snapshot, and a changed text must pass a stricter check
 * before the loop lets go. fieldEdit chooses between this editor and the formatter's.
 */
#include "ui/field/fieldedit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "ui/con/concursor.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/uiservices.h"
#include "ui/field/fieldeditkeys.h"
#include "ui/field/fieldshow.h"
#include "ui/field/valcheck.h"

namespace {

using namespace fieldedit;

int insertMode = 1;

// One call of the editor: the caller's context in locals, written back on
// leaving.
struct Edit {
  int x, y, width, bufSize;
  char* text;
  int scroll, cursor, state, insert;
  const PanelField* field;
  bool changed = false;
  bool redraw = true;

  int length() const { return static_cast<int>(std::strlen(text)); }
  // One byte is kept for the terminator: a buffer of 11 is full at 10 characters.
  bool full() const { return length() >= bufSize - 1; }
  int leftMark() const { return scroll > 0 ? 1 : 0; }
  int rightMark() const { return length() - scroll > width ? 1 : 0; }

  // Puts the cursor on the last character, not after it, and scrolls so that it shows: length 12
  // and width 8 give cursor 11, scroll 4.
  void restart() {
    const int n = length();
    cursor = std::max(n - 1, 0);
    scroll = std::max(n - width, 0);
  }
  void draw() {
    if (redraw) fieldDrawText(x, y, text, width, scroll, field ? field->state : 0);
    redraw = false;
    conSetCursorPos(x + cursor - scroll, y);
  }
  void followCursor() {
    if (cursor > scroll + width - 1) scroll = cursor - width + 1;
  }

  void home() {
    cursor = scroll = 0;
    state = kPositioned;
  }
  // The cursor stops one column short of the left edge while text is hidden there; from then on
  // text and cursor shift together.
  void left() {
    if (cursor - 1 >= scroll + leftMark()) {
      --cursor;
    } else if (scroll > 0) {
      --scroll;
      --cursor;
    }
    state = kPositioned;
  }
  void right() {
    // The first bound keeps the cursor off the terminator's place when the buffer is full: a size
    // of 11 allows 9 at most.
    if (cursor < bufSize - 2 && cursor < length()) {
      // Width 8, length 12 and scroll 0 start scrolling at cursor 6, since the last column is
      // reserved while more text follows.
      if (cursor >= scroll + width - 1 - rightMark()) ++scroll;
      ++cursor;
    }
    state = kPositioned;
  }
  void end() {
    const int n = length();
    if (n > 0) {
      // Stands after the text if there is room to append. For length 12 and width 8 that gives
      // cursor 12, scroll 5; a full buffer gives 11 and 4.
      cursor = full() ? n - 1 : n;
      if (cursor > scroll + width - 1) scroll = std::max(n - width + (full() ? 0 : 1), 0);
    }
    state = kPositioned;
  }
  void backspace() {
    // Set even when nothing is deleted, so the next typed character no longer replaces the whole
    // text.
    state = kChanged;
    if (cursor <= 0) return;
    // The extra byte moves the terminator along.
    std::memmove(text + cursor - 1, text + cursor, std::strlen(text + cursor) + 1);
    --cursor;
    if (scroll > 0 && cursor <= scroll) --scroll;
    changed = true;
  }
  void erase() {
    state = kChanged;
    if (cursor >= length()) return;
    std::memmove(text + cursor, text + cursor + 1, std::strlen(text + cursor + 1) + 1);
    changed = true;
  }
  // Puts one character in; false when the buffer has no room for it.
  bool put(char c) {
    if (bufSize < 2) return false;
    // The first character typed into a fresh field replaces its old content.
    if (state == kFresh) {
      text[0] = c;
      text[1] = '\0';
      cursor = std::min(1, bufSize - 2);
      scroll = 0;
      return true;
    }
    const int n = length();
    // A full buffer still allows overwriting inside the text, but neither inserting nor appending.
    if (full() && (cursor >= n || insert)) return false;
    if (insert)
      std::memmove(text + cursor + 1, text + cursor, static_cast<std::size_t>(n - cursor) + 1);
    // Overwriting at the end replaces the terminator, so a new one is placed first; the text is
    // not full here, which keeps n + 1 inside the buffer.
    if (!insert && cursor == n) text[n + 1] = '\0';
    text[cursor] = c;
    if (cursor < bufSize - 2) ++cursor;
    return true;
  }
  // A negative result passes while typing, whereas leaving with a changed text requires exactly 0.
  bool accepted() const { return !field || valCheckText(text, field) <= 0; }
};

}  // namespace

int* fieldInsertFlag() { return &insertMode; }

int uiSetInsertMode(int insert) { return std::exchange(insertMode, insert); }

int editCursorShape(int insert) { return insert ? kCursorLarge : kCursorNormal; }

int fieldEditLine(int x, int y, char* buffer, int* scroll, int* cursor, int width, int bufSize,
                  int* editState, int* insert, const PanelField* field, int editable,
                  int* changed) {
  if (changed) *changed = 0;
  const std::size_t size = bufSize > 0 ? static_cast<std::size_t>(bufSize) : 1;
  char* undo = new (std::nothrow) char[size];
  char* entry = new (std::nothrow) char[size];
  if (!undo || !entry || bufSize < 1) {
    delete[] undo;
    delete[] entry;
    return 0;
  }
  // Copies the full size, not just the text, so the buffer must really have bufSize bytes.
  std::memcpy(entry, buffer, size);
  Edit e{x, y, width, bufSize, buffer, *scroll, *cursor, *editState, *insert, field};
  // A fresh field, or a cursor past the text or the right edge, starts over at the end of the
  // text.
  if (e.state == kFresh || e.cursor > e.length() || e.cursor >= e.scroll + width) e.restart();
  conSetCursorShape(editCursorShape(e.insert));
  int key = 0;
  for (;;) {
    e.draw();
    std::memcpy(undo, buffer, size);
    const int before[] = {e.scroll, e.cursor, e.state};
    key = keyRead();
    if (key == kKeyHome) {
      e.home();
    } else if (key == kKeyLeft) {
      e.left();
    } else if (key == kKeyRight) {
      e.right();
    } else if (key == kKeyEnd) {
      e.end();
    } else if (key == kKeyInsert) {
      e.insert = !e.insert;
      conSetCursorShape(editCursorShape(e.insert));
      e.state = kPositioned;
    } else if (editable && key == kKeyBackspace) {
      e.backspace();
    } else if (editable && key == kKeyDelete) {
      e.erase();
    } else if (editable && ((key >= 32 && key <= 255) || key == kKeyLiteral)) {
      // The key after the literal key is taken as a character, even a control code below 32.
      if (key == kKeyLiteral) key = keyRead();
      if (key < 1 || key > 255) continue;
      if (!e.put(static_cast<char>(key)) || !e.accepted()) {
        // The character may already be in the buffer when the check fails, so text, scroll, cursor
        // and state all go back together.
        std::memcpy(buffer, undo, size);
        e.scroll = before[0];
        e.cursor = before[1];
        e.state = before[2];
        uiBeep(1);
        continue;
      }
      e.state = kChanged;
      e.changed = true;
      e.followCursor();
    } else if (!e.changed || !field || valCheckText(buffer, field) == 0) {
      break;
    } else {
      uiBeep(1);
      // Esc on a text that fails the check first brings back the content from entry and clears the
      // changed mark; a second Esc then leaves.
      if (key == kKeyEsc) {
        std::memcpy(buffer, entry, size);
        e.scroll = e.cursor = 0;
        e.state = kFresh;
        e.changed = false;
      }
    }
    e.redraw = true;
  }
  conSetCursorShape(kCursorHidden);
  delete[] undo;
  delete[] entry;
  *scroll = e.scroll;
  *cursor = e.cursor;
  *editState = e.state;
  *insert = e.insert;
  if (changed) *changed = e.changed ? 1 : 0;
  return key;
}

int fieldEdit(int x, int y, char* buffer, int* scroll, int* cursor, int width, int bufSize,
              int* editState, int* insert, const PanelField* field) {
  // Both editors share one signature; the 1 permits changes, and the null means no changed report
  // is wanted.
  const auto editor = fieldEditsThroughFormatter(field) ? fieldEditFormatted : fieldEditLine;
  return editor(x, y, buffer, scroll, cursor, width, bufSize, editState, insert, field, 1, nullptr);
}

int fieldEditArgs(const FieldEditArgs* a) {
  return fieldEdit(a->x, a->y, a->buffer, a->scroll, a->cursor, a->width, a->bufSize, a->editState,
                   a->insert, a->field);
}
