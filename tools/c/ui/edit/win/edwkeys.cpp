// The key table and the text window's key entry: movements with Shift
// marking, typing, Enter with auto-indent, deletes, blocks, clipboard,
// undo, scrolling and the search prompts.
#include "edit/win/edwkeys.h"

#include <cstring>
#include <string>

#include "con/coninput.h"
#include "con/keycodes.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/doc/docsearch.h"
#include "edit/win/edwedit.h"
#include "edit/win/edwsearch.h"

namespace {

// Turns keys into work on a text window. A key goes through edwMapKey to a command code, and
// edwTextKey then sends it on: read-only documents try readOnlyKey first, movements go to
// shiftMark and then move, and the rest goes to command, which ends in type for codes 1 to 255.
// The cursor lives in the document as an offset plus virtual columns and lines, so it can stand
// past a line's end or below the text, and handlers test for that before they edit. Changes of
// several steps are bracketed by docGroupBegin and docGroupEnd. An answer of 0 leaves the key to
// the caller.
constexpr int kKeyIns = 338, kKeyCtrlDel = 403;

struct KeyCommand {
  int key, command;
};
// Searched from the top, the first match wins. Several keys may share a command: 16 and 22 both
// paste. Control codes listed here become commands and so are not typed as characters; 9 stands
// for itself.
constexpr KeyCommand kKeyTable[] = {
    {328, kEdwUp},
    {336, kEdwDown},
    {331, kEdwLeft},
    {333, kEdwRight},
    {329, kEdwPgUp},
    {337, kEdwPgDn},
    {388, kEdwTop},
    {374, kEdwBottom},
    {327, kEdwHome},
    {335, kEdwEnd},
    {316, kEdwMarkLines},
    {351, kEdwUnmark},
    {318, kEdwSearch},
    {353, kEdwSearchAgain},
    {317, kEdwGotoLine},
    {361, kEdwSave},
    {19, kEdwSave},
    {320, kEdwReplace},
    {288, kEdwDeleteLine},
    {338, kEdwOverwrite},
    {286, kEdwMarkStream},
    {302, kEdwMarkColumns},
    {3, kEdwCopy},
    {16, kEdwPaste},
    {21, kEdwCut},
    {278, kEdwUndo},
    {5, kEdwScrollUp},
    {4, kEdwScrollDown},
    {294, kEdwMarkLines},
    {1, kEdwScrollLeft},
    {6, kEdwScrollRight},
    {293, kEdwDeleteToEnd},
    {375, kEdwViewTop},
    {373, kEdwViewBottom},
    {2, kEdwLineToBottom},
    {20, kEdwLineToTop},
    {371, kEdwWordLeft},
    {372, kEdwWordRight},
    {127, kEdwDeleteWordLeft},
    {270, kEdwDeleteWordRight},
    {24, kEdwCut},
    {22, kEdwPaste},
    {26, kEdwUndo},
    {407, kEdwViewLeft},
    {415, kEdwViewRight},
    {397, kEdwScrollUp},
    {401, kEdwScrollDown},
    {319, kEdwHexSwap},
    {521, kEdwWheelUp},
    {511, kEdwWheelDown},
    {9, 9},
    {25, kEdwDeleteLine},
    {408, kEdwUp},
    {416, kEdwDown},
    {411, kEdwLeft},
    {413, kEdwRight},
    {402, kEdwCopy},
};

bool shiftHeld(int modifiers) { return modifiers & 3; }
// The bool result matters: the delete-line command compares this with altHeld by != to get an
// exclusive or, which raw flag bits would not give.
bool ctrlHeld(int modifiers) { return modifiers & kConModCtrl; }
bool altHeld(int modifiers) { return modifiers & kConModAlt; }

// Relies on the numeric order of the command codes: 2001 to 2010, 2033 to 2038, 2041 to 2043, and
// 2049. A new code inside these ranges counts as a movement and needs a case in move. The scroll
// commands 2028 to 2031 lie outside, so scrolling neither starts nor drops a block.
bool movement(int command) {
  return (command >= kEdwUp && command <= kEdwEnd) ||
         (command >= kEdwViewTop && command <= kEdwWordRight) ||
         (command >= kEdwLineToTop && command <= kEdwLineToMiddle) || command == kEdwFirstNonBlank;
}

int32_t textRows(const EditWindow* w) { return w->height - ((w->flags & kEdwReserveRow) ? 1 : 0); }

// The tab stop strictly before the column: with a step of 8, column 12 gives 8 and column 8 gives
// 0. A step of zero or less counts as 1, which avoids a division by zero.
int32_t tabPrev(int32_t column) {
  const int32_t step = docTabStep > 0 ? docTabStep : 1;
  return column <= 0 ? 0 : (column - 1) / step * step;
}

// Limits the column to 0 up to docMaxLine, but the line only from below: a line past the end of
// the text is allowed.
void moveTo(EditWindow* w, int32_t line, int32_t column, int32_t marginColumns = 0) {
  if (line < 0) line = 0;
  if (column < 0) column = 0;
  if (column > docMaxLine) column = docMaxLine;
  edwGotoPos(w, line, column, marginColumns, 0);
}

// The start of the cursor's line, its end (before the line end) and the
// column of the end; false below the text.
bool cursorLineBounds(EditWindow* w, int32_t* start, int32_t* end, int32_t* endColumn) {
  TextDoc* d = w->document;
  if (!edwLineBounds(w, edwLine(d), start, end)) return false;
  if (endColumn) *endColumn = docColumnAt(d, *start, *end);
  return true;
}

int32_t lastLine(EditWindow* w) {
  TextDoc* d = w->document;
  int32_t line = 0, column = 0;
  if (d->flags & kDocMemory) {
    // The rows of a memory text come from wrapping, so the last one is found from the position of
    // the text's end.
    edwOffsetPos(w, docWindowLength(d), &line, &column);
    return line;
  }
  int32_t offset = 0;
  // Asks for a line no text reaches, so the answer is the line where the walk stopped. lineCount
  // is read only after the call and preferred when it is not negative.
  const int32_t reached = docLineToOffsetR(d, INT32_MAX, &offset);
  return d->lineCount >= 0 ? d->lineCount : (reached < 0 ? 0 : reached);
}

void scrollView(EditWindow* w, int32_t top, int32_t left) {
  edwScrollTo(w, top < 0 ? 0 : top, left < 0 ? 0 : left);
}

void page(EditWindow* w, int direction) {
  TextDoc* d = w->document;
  const int32_t rows = textRows(w) > 1 ? textRows(w) : 1;
  const int32_t line = edwLine(d) + direction * rows, column = edwColumn(d);
  scrollView(w, w->topLine + direction * rows, w->leftColumn);
  if (!(w->flags & kEdwViewer)) moveTo(w, line, column);
}

bool prompt(EditWindow* w, int code, int* key) { return w->notify(w, code, key) >= 0; }

// A repeated search uses the request as it was last prepared. It is prepared again from the typed
// text only when this document has another code page, as the pattern's bytes would not match
// otherwise.
void search(EditWindow* w, bool again) {
  TextDoc* d = w->document;
  DocSearch* s = docLastSearch();
  if (!again) {
    if (!prompt(w, kEdwNoteAskSearch, nullptr)) return;
    edwPrepareSearch(w, false);
  } else if (s->entered[0] && s->codePage != d->codePage) {
    edwPrepareSearch(w, false);  // prepared for another code page
  }
  edwFindNext(w, s);
}

// Enter: a line end, the auto-indent after it, the blanks after the cursor
// taken away, one undo step; replace says whether a block is replaced.
int enter(EditWindow* w, bool replace) {
  TextDoc* d = w->document;
  const int32_t line = edwLine(d);
  const bool indent = w->flags & kEdwAutoIndent;
  int32_t start = 0, end = 0;
  // Below the text there is no line to split: the cursor just goes down a line, and the document
  // is neither guarded nor changed.
  if (!cursorLineBounds(w, &start, &end, nullptr)) {
    const int32_t column = indent ? docAutoIndent(d, d->cursorOffset) : 0;
    moveTo(w, line + 1, column);
    return 1;
  }
  if (!edwEditGuard(w)) return 1;
  std::string text = (d->flags & kDocLfEnds) ? "\n" : "\r\n";
  int32_t blanks = 0, column = 0;
  if (indent) {
    // Taken before the text changes, because the indent is derived from the line as it stands now.
    column = docAutoIndent(d, d->cursorOffset);
    docSetPos(d, d->cursorOffset);
    for (int b; (b = docPeek(d)) == ' ' || b == '\t'; docGetChar(d)) ++blanks;
    // Spaces are inserted only when text follows the cursor. At the line's end the indent stays
    // virtual, so an empty new line gets no trailing blanks. With an indent of 2 and the cursor
    // behind "foo" in "  foo bar", a line end and two spaces go in, the blank before "bar" goes
    // out, and "bar" starts at column 2.
    const bool atLineEnd = d->virtualColumns > 0 || d->cursorOffset >= end;
    if (!atLineEnd) text.append(static_cast<size_t>(column), ' ');
  }
  docGroupBegin(d, line, edwColumn(d));
  bool ok = !(replace && d->blockMode) || docDeleteBlock(d) == 0;
  // The steps hang on each other: a failed block delete stops the insert, and a failed insert
  // leaves the blanks after the cursor in place.
  if (ok) ok = docInsertText(d, text.data(), static_cast<int32_t>(text.size())) == 0;
  if (ok && blanks > 0) docDeleteText(d, blanks);
  docGroupEnd(d, true);
  // The column is set explicitly because at a line's end no spaces were inserted, and the cursor
  // has to stand past the end of the empty line.
  if (indent && ok)
    moveTo(w, edwLine(d), column);
  else
    moveTo(w, edwLine(d), edwColumn(d));
  return 1;
}

// Opens a new line below without splitting the current one: the cursor goes to the line's end,
// then enter does the rest. The group opened here encloses the one enter opens. A block of lines
// is not deleted.
int ctrlEnter(EditWindow* w) {
  TextDoc* d = w->document;
  int32_t start = 0, end = 0, endColumn = 0;
  if (!cursorLineBounds(w, &start, &end, &endColumn)) return enter(w, true);
  if (!edwEditGuard(w)) return 1;
  docGroupBegin(d, edwLine(d), edwColumn(d));
  if (d->blockMode && d->blockMode != kBlockLines) docDeleteBlock(d);
  // The bounds are read again because deleting the block may have changed the cursor's line.
  if (cursorLineBounds(w, &start, &end, &endColumn)) edwPlace(w, edwLine(d), endColumn);
  enter(w, false);
  docGroupEnd(d, true);
  return 1;
}

int del(EditWindow* w) {
  TextDoc* d = w->document;
  if (d->blockMode) {
    edwDeleteBlock(w);
    return 1;
  }
  if (!edwEditGuard(w)) return 1;
  // With comments hidden the character shown at the cursor goes, not the
  // hidden comment before it (which takes no column).
  if ((d->flags & kDocHideComments) && !d->virtualColumns && !d->virtualLines) {
    docSetPos(d, d->cursorOffset);
    // Repeats because comments can follow one another directly; the empty body works since
    // docSkipComment moves the read position itself, which then becomes the cursor offset.
    while (docSkipComment(d, docPeek(d), nullptr) > 0) {
    }
    d->cursorOffset = docPos(d);
  }
  docDeleteText(d, 1);
  moveTo(w, edwLine(d), edwColumn(d));
  return 1;
}

// A block is deleted as with Del. At column 0 nothing happens, so lines are not joined. Where the
// cursor stands on no character, below the text, past a line's end or inside a tab, it only moves,
// without the edit guard.
int backspace(EditWindow* w) {
  TextDoc* d = w->document;
  if (d->blockMode) return del(w);
  const int32_t column = edwColumn(d), line = edwLine(d);
  if (column == 0) return 1;
  int32_t start = 0, end = 0, endColumn = 0;
  if (!cursorLineBounds(w, &start, &end, &endColumn)) {
    moveTo(w, line, tabPrev(column));
    return 1;
  }
  if (d->virtualColumns > 0) {
    docSetPos(d, d->cursorOffset);
    // Virtual columns with a tab at the offset mean the cursor stands within the tab's width;
    // d->column is where the tab begins.
    if (docPeek(d) == '\t') {  // inside a tab: onto it
      moveTo(w, line, d->column);
      return 1;
    }
    // Goes back by tab stops but not into the text: with a step of 8 and the line ending at column
    // 10, column 20 goes to 16 and column 12 goes to 10, not 8.
    const int32_t to = tabPrev(column);  // past the line's end
    moveTo(w, line, to > endColumn ? to : endColumn);
    return 1;
  }
  if (!edwEditGuard(w)) return 1;
  // Steps onto the character before the cursor, then deletes there. The column is computed from
  // the offset because a tab spans several: behind "a" and a tab at column 8, the cursor goes to
  // column 1.
  moveTo(w, line, docColumnAt(d, start, d->cursorOffset - 1));
  docDeleteText(d, 1);
  moveTo(w, edwLine(d), edwColumn(d));
  return 1;
}

// Typing one character (already in the document's code page).
int type(EditWindow* w, int key) {
  TextDoc* d = w->document;
  const bool block = d->blockMode != kBlockNone;
  // Tab with a block indents the block instead of replacing it.
  if (key == kKeyTab && block) {
    if (edwEditGuard(w)) {
      docIndentBlock(d);
      edwGotoPos(w, edwLine(d), edwColumn(d), 3, 0);
    }
    return 0;  // the caller may move its focus on
  }
  char c = static_cast<char>(key);
  docConvertBytes(d->codePage, w->inputCodePage, &c, 1);
  const int32_t line = edwLine(d), column = edwColumn(d);
  // Overwriting applies only without a block; with one, the character replaces the block in the
  // insert path below. Tab in overwrite mode merely moves the cursor to the next stop.
  if (w->overwrite && !block) {
    if (key == kKeyTab) {
      moveTo(w, line, docTabStop(column));
      return 1;
    }
    if (!edwEditGuard(w)) return 1;
    docSetPos(d, d->cursorOffset);
    // A virtual position has no character under it, and a line end must not be overwritten, or two
    // lines would join. In both cases the character is only inserted and the line grows.
    const int next = d->virtualColumns || d->virtualLines ? -1 : docPeek(d);
    const bool atEnd = next < 0 || next == '\r' || next == '\n';
    docGroupBegin(d, line, column);
    // Inserts first, then removes the character pushed behind the cursor: typing x on the b of
    // "abc" gives "axbc", then "axc". If the insert fails, nothing is removed.
    if (docInsertText(d, &c, 1) == 0 && !atEnd) docDeleteText(d, 1);
    docGroupEnd(d, false);
    edwGotoPos(w, edwLine(d), edwColumn(d), 3, 0);
    return 1;
  }
  // Swallowed but answered as handled, so the caller does not act on the key either.
  if ((d->flags & kDocHideComments) && (c == '<' || c == '>')) return 1;
  if (!edwEditGuard(w)) return 1;
  std::string text(1, c);
  if (key == kKeyTab && docTabToSpace)
    text.assign(static_cast<size_t>(docTabStop(column) - column), ' ');
  docGroupBegin(d, line, column);
  const bool ok = !block || docDeleteBlock(d) == 0;
  if (ok) docInsertText(d, text.data(), static_cast<int32_t>(text.size()));
  docGroupEnd(d, block);
  edwGotoPos(w, edwLine(d), edwColumn(d), 3, 0);
  return 1;
}

// Switches between the first non-blank and column 0: with an indent of 4, column 10 goes to 4, 4
// goes to 0, and 0 goes to 4.
void firstNonBlank(EditWindow* w) {
  TextDoc* d = w->document;
  int32_t start = 0, end = 0;
  if (!cursorLineBounds(w, &start, &end, nullptr)) {
    moveTo(w, edwLine(d), 0);
    return;
  }
  const int32_t indent = docIndentOfLine(d, start);
  moveTo(w, edwLine(d), edwColumn(d) == indent ? 0 : indent);
}

// Down and right have no limit of their own, so they lead into virtual space; moveTo caps the
// column. Vertical moves keep the column. Answers 0 for a code that has no case here.
int move(EditWindow* w, int command) {
  TextDoc* d = w->document;
  const int32_t line = edwLine(d), column = edwColumn(d), rows = textRows(w);
  switch (command) {
    case kEdwUp:
      if (line > 0) moveTo(w, line - 1, column);
      break;
    case kEdwDown:
      moveTo(w, line + 1, column);
      break;
    case kEdwLeft:
      if (column > 0) moveTo(w, line, column - 1);
      break;
    case kEdwRight:
      moveTo(w, line, column + 1);
      break;
    case kEdwPgUp:
      page(w, -1);
      break;
    case kEdwPgDn:
      page(w, 1);
      break;
    case kEdwTop:
      moveTo(w, 0, column);
      break;
    case kEdwBottom:
      moveTo(w, lastLine(w), column);
      break;
    case kEdwHome:
      moveTo(w, line, 0);
      break;
    case kEdwEnd: {
      int32_t start = 0, end = 0, endColumn = 0;
      moveTo(w, line, cursorLineBounds(w, &start, &end, &endColumn) ? endColumn : 0);
      break;
    }
    case kEdwViewTop:
      moveTo(w, w->topLine, column);
      break;
    case kEdwViewBottom:
      moveTo(w, w->topLine + rows - 1, column);
      break;
    case kEdwViewLeft:
      moveTo(w, line, w->leftColumn);
      break;
    case kEdwViewRight:
      moveTo(w, line, w->leftColumn + w->width - 1);
      break;
    case kEdwWordLeft:
      edwWordLeft(w);
      break;
    case kEdwWordRight:
      edwWordRight(w);
      break;
    case kEdwLineToTop:
      scrollView(w, line, w->leftColumn);
      break;
    case kEdwLineToBottom:
      scrollView(w, line - rows + 1, w->leftColumn);
      break;
    case kEdwLineToMiddle:
      scrollView(w, line - w->height / 2, w->leftColumn);
      break;
    case kEdwFirstNonBlank:
      firstNonBlank(w);
      break;
    default:
      return 0;
  }
  return 1;
}

// Shift held starts a block at the cursor before the move; without it a
// block that is not persistent is dropped.
void shiftMark(EditWindow* w, int command, int modifiers) {
  // An existing block is left as it is, so further Shift movements do not restart it. With Alt,
  // left and right start a column block and the other movements a line block.
  TextDoc* d = w->document;
  if (shiftHeld(modifiers)) {
    if (d->blockMode) return;
    int kind = kBlockStream;
    if (altHeld(modifiers))
      kind = command == kEdwLeft || command == kEdwRight ? kBlockColumns : kBlockLines;
    edwMarkBlock(w, kind, false);
  } else if (d->blockMode && !d->marking) {
    d->blockMode = kBlockNone;
    edwRedraw(w);
  }
}

// Answers in three ways: 1 for handled, 0 to hand the key back to the caller, and -1 to let
// edwTextKey go on to the common commands. Editing keys must get 0 here, because several of those
// commands do not test for read-only themselves.
int readOnlyKey(EditWindow* w, int key, int modifiers) {
  switch (key) {
    case kEdwKeyBackspace:
    case kEdwKeyCtrlEnter:
    case kKeyEnter:
    case kEdwKeyDel:
    case kEdwSave:
    case kEdwPaste:
    case kEdwCut:
    case kEdwReplace:
    case kEdwDeleteToEnd:
      return 0;
    case kEdwDeleteLine:
      return (ctrlHeld(modifiers) || altHeld(modifiers)) ? 0 : -1;
    case kKeyTab:
      moveTo(w, edwLine(w->document), docTabStop(edwColumn(w->document)));
      return 1;
    default:
      break;
  }
  int asked = key;
  // The two ranges leave out the digits 48 to 57: a typed "a" (97) opens the search prompt, while
  // "5" (53) asks for a line number below. The prompt gets the key so that it can start with it.
  if ((key >= 32 && key <= 47) || (key >= 58 && key <= 239)) {
    if (prompt(w, kEdwNoteAskSearchRO, &asked) && edwPrepareSearch(w, false))
      edwFindNext(w, docLastSearch());
    return 1;
  }
  if (key >= '0' && key <= '9') {
    const int line = w->notify(w, kEdwNoteAskLineRO, &asked);
    if (line >= 0) edwGotoPos(w, line, 0, 0, 3);
    return 1;
  }
  return -1;  // on to the common commands
}

// Takes commands and unmapped keys alike. Most cases answer 1 even when the edit guard refused or
// there was nothing to do, so the caller does not use the key a second time.
int command(EditWindow* w, int key, int modifiers) {
  TextDoc* d = w->document;
  switch (key) {
    case kEdwUnmark:
      d->blockMode = kBlockNone;
      edwRedraw(w);
      return 1;
    case kEdwGotoLine: {
      const int line = w->notify(w, kEdwNoteAskLine, nullptr);
      if (line >= 0) edwGotoPos(w, line, 0, 0, 3);
      return 1;
    }
    case kEdwSearch:
      search(w, false);
      return 1;
    case kEdwSearchAgain:
      search(w, true);
      return 1;
    case kEdwSave:
      // Through the document's entry, which names an untitled text first
      // and reports the outcome to the window (46, 47).
      if (docIsModified(d))
        d->notify ? d->notify(d, kDocSaveCode, nullptr) : docSave(d, 0);
      else
        w->notify(w, kEdwNoteUnchanged, nullptr);
      return 1;
    case kEdwDeleteLine:
      // Only with exactly one of Ctrl and Alt, and no Shift.
      if (ctrlHeld(modifiers) != altHeld(modifiers) && !shiftHeld(modifiers)) edwDeleteLine(w);
      return 1;
    case kEdwOverwrite:
      // Flipped before the calls below, so that they see the new mode.
      w->overwrite = !w->overwrite;
      edwPlaceCursor(w);
      w->notify(w, kEdwNotePos, nullptr);
      w->notify(w, kEdwNoteOverwrite, nullptr);
      return 1;
    case kEdwMarkStream:
      edwMarkBlock(w, (d->flags & kDocMemory) ? kBlockBytes : kBlockStream, true);
      return 1;
    case kEdwMarkLines:
      edwMarkBlock(w, kBlockLines, true);
      return 1;
    case kEdwMarkColumns:
      edwMarkBlock(w, kBlockColumns, true);
      return 1;
    case kEdwCopy:
      edwCopy(w);
      return 1;
    case kEdwPaste:
      edwPaste(w);
      return 1;
    case kEdwCut:
      edwCut(w);
      return 1;
    case kEdwReplace:
      // The guard comes last, so that Esc or an empty search text does not make the document
      // writable for nothing.
      if (prompt(w, kEdwNoteAskReplace, nullptr) && edwPrepareSearch(w, true) && edwEditGuard(w))
        edwReplace(w, docLastSearch());
      return 1;
    case kEdwUndo:
      edwUndo(w);
      return 1;
    case kEdwScrollUp:
      scrollView(w, w->topLine - 1, w->leftColumn);
      return 1;
    case kEdwScrollDown:
      scrollView(w, w->topLine + 1, w->leftColumn);
      return 1;
    case kEdwScrollLeft:
      scrollView(w, w->topLine, w->leftColumn - 1);
      return 1;
    case kEdwScrollRight:
      scrollView(w, w->topLine, w->leftColumn + 1);
      return 1;
    case kEdwWheelUp:
      scrollView(w, w->topLine - 3, w->leftColumn);
      return 1;
    case kEdwWheelDown:
      scrollView(w, w->topLine + 3, w->leftColumn);
      return 1;
    case kEdwDeleteToEnd: {
      int32_t start = 0, end = 0;
      // Works only with the cursor on real text before the line's end. The line end itself stays,
      // so the next line is not pulled up.
      if (cursorLineBounds(w, &start, &end, nullptr) && !d->virtualColumns &&
          end > d->cursorOffset && edwEditGuard(w)) {
        docDeleteText(d, end - d->cursorOffset);
        moveTo(w, edwLine(d), edwColumn(d));
      }
      return 1;
    }
    case kEdwDeleteWordLeft:
      edwDeleteWordLeft(w);
      return 1;
    case kEdwDeleteWordRight:
      edwDeleteWordRight(w);
      return 1;
    case kEdwKeyBackspace:
      return backspace(w);
    case kEdwKeyCtrlEnter:
      return ctrlEnter(w);
    case kKeyEnter:
      // In overwrite mode Enter only goes to the start of the next line; a memory text still gets
      // a line end.
      if (w->overwrite && !(d->flags & kDocMemory)) {
        moveTo(w, edwLine(d) + 1, 0);
        return 1;
      }
      return enter(w, true);
    case kEdwKeyDel:
      return del(w);
    case kKeyShiftTab:
      if (d->blockMode) {
        if (edwEditGuard(w)) docUnindentBlock(d);
      } else {
        moveTo(w, edwLine(d), tabPrev(edwColumn(d)));
      }
      return 1;
    case kMouseDouble:
      edwMarkWord(w);
      return 1;
    default:
      break;
  }
  // Codes without a case above are typed as characters. Commands start at 2001 and cannot fall
  // into this range.
  if (key >= 1 && key <= 255) return (d->flags & kDocReadOnly) ? 0 : type(w, key);
  return 0;
}

}  // namespace

// The Shift tests must come before the table, where 338 without Shift means overwrite. Ctrl+Del
// becomes plain Del. A key without an entry, such as a letter, comes back unchanged.
int edwMapKey(int key, int modifiers) {
  if (key == kKeyIns && shiftHeld(modifiers)) return kEdwPaste;
  if (key == kEdwKeyDel && shiftHeld(modifiers)) return kEdwCut;
  if (key == kKeyCtrlDel) return kEdwKeyDel;
  for (const KeyCommand& k : kKeyTable)
    if (k.key == key) return k.command;
  return key;
}

int edwMapKeyNow(int key) { return edwMapKey(key, conGetModFlags()); }

// Expects a key already mapped by edwMapKey; a raw arrow key would match no command.
int edwTextKey(EditWindow* w, int key, int modifiers) {
  TextDoc* d = w->document;
  if (!d) return 0;
  if (d->flags & kDocReadOnly) {
    const int answer = readOnlyKey(w, key, modifiers);
    if (answer >= 0) return answer;
  }
  int answer = 0;
  if (movement(key)) {
    // Must run before the move, so that a new block starts at the old cursor position.
    shiftMark(w, key, modifiers);
    answer = move(w, key);
  } else {
    answer = command(w, key, modifiers);
  }
  // In a viewer window the cursor's line and column become the view's top left corner after a
  // handled key.
  if (answer && (w->flags & kEdwViewer)) edwScrollTo(w, edwLine(d), edwColumn(d));
  return answer;
}
