// Editor windows: creation over a file or a document, activation, cursor
// placement with margins, scrolling and redraw.
#include "edit/win/editwin.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "con/concursor.h"
#include "con/conoutput.h"
#include "con/conrender.h"
#include "core/codepage.h"
#include "core/cpcase.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/win/edwkeys.h"
#include "edit/win/posstore.h"
#include "files/fsapi.h"

namespace {

// These are the raw requested sizes; bufferSize adjusts them at use. bufSecond sizes the table of
// editable documents, while read-only ones get 12 bytes.
int bufReadOnly = 16384, bufEditable = 16384, bufSecond = 2048;
uint8_t defaultDocCodePage = 0, defaultInputCodePage = 0;
RingList openWindows;  // every window, to find the active one
bool listMade = false;

// The list is set up on first use and links windows through their allLink member; edwFree takes a
// window out before deleting it.
RingList* windows() {
  if (!listMade) {
    ringInit(&openWindows, RING_NOT_OWNER, offsetof(EditWindow, allLink));
    listMade = true;
  }
  return &openWindows;
}

// Stands in when no handler is set, so w->notify can be called without a null test.
int defaultNotify(EditWindow*, int, const void*) { return -1; }

// What the document asks of its windows goes on to the window's creator;
// its change command is followed through the change entry below.
constexpr int kCommandChange = 18;
int documentCommand(DocWindow* base, int command, const char*, void* arg) {
  if (command == kCommandChange) return 0;
  // This cast, used throughout, needs base to stay at the very start of EditWindow.
  auto* w = reinterpret_cast<EditWindow*>(base);
  return w->notify(w, command, arg);
}

// A change of the text: the remembered places of its file follow it (once,
// through the document's first window).
void followChange(DocWindow* base, const DocChange* change) {
  auto* w = reinterpret_cast<EditWindow*>(base);
  TextDoc* d = w->document;
  // With two windows on one document this is called for both; without the test the remembered
  // lines would shift twice.
  if (!d || ringFirst(&d->windows) != base) return;
  posShiftLines(posHistoryList(), change, d);
  posShiftLines(posStackList(), change, d);
  posShiftLines(posBookmarkList(), change, d);
}

void redrawAfterChange(DocWindow* base, bool full) {
  auto* w = reinterpret_cast<EditWindow*>(base);
  if (full)
    edwRedraw(w);
  else
    edwRedrawLine(w);
}

// Rounds down to whole kilobytes with a floor of 2048: 1000 gives 2048 and 5000 gives 4096. A
// negative size means as large as possible, 2147482624.
int bufferSize(int size) {
  if (size < 0) size = INT_MAX;
  if (size < 2048) size = 2048;
  return size / 1024 * 1024;
}

int32_t textRows(const EditWindow* w) { return w->height - ((w->flags & kEdwReserveRow) ? 1 : 0); }

void putLine(EditWindow* w, int row, const char* text, int width, int length, int spanCount,
             const ConSpan* spans, const char* colours) {
  // The row is brought to exactly the window's width, so blanks wipe what stood there before.
  std::string cells(text, static_cast<size_t>(length));
  cells.resize(static_cast<size_t>(width), ' ');
  const uint8_t was = conSetTextAttr(
      static_cast<uint8_t>((w->flags & kEdwActive) ? w->activeColour : w->textColour));
  conWriteSpansAttr(w->left, w->top + row, cells.c_str(), width, spanCount, spans, colours);
  conSetTextAttr(was);
}

// The window comes back without a document and outside the list of windows; each creator adds both
// itself.
EditWindow* newWindow(int left, int top, int width, int height, uint32_t flags) {
  auto* w = new (std::nothrow) EditWindow{};
  if (!w) return nullptr;
  w->left = left;
  w->top = top;
  w->width = width;
  w->height = height;
  w->textColour = 7;
  w->blockColour = 112;
  w->activeColour = 7;
  w->formatLine = docFormatText;
  w->putLine = putLine;
  w->notify = defaultNotify;
  w->key = edwTextKey;
  w->base.command = documentCommand;
  w->base.changed = followChange;
  w->base.redraw = redrawAfterChange;
  w->savedLine = w->savedColumn = 0;
  w->inputCodePage = defaultInputCodePage;
  if (flags & kEdwCreateViewer) w->flags |= kEdwViewer;
  if (flags & kEdwCreateHex) {
    // A hex window is always a viewer, whatever the caller asked, and takes its own key handler,
    // formatters and layouts.
    w->flags |= kEdwHex | kEdwViewer;
    w->key = edwHexKey;
    w->formatLine = docFormatHexDump;
    w->altFormatLine = docFormatHexRaw;
    w->layout = edwHexLayout;
    w->altLayout = edwHexRawLayout;
  }
  return w;
}

}  // namespace

void edwSetBufferSizes(int readOnly, int editable, int second) {
  bufReadOnly = readOnly;
  bufEditable = editable;
  bufSecond = second;
}

const SyntaxTable* edwSyntaxOf(const char* name) {
  if (!name || !*name) return nullptr;
  const char* dot = std::strrchr(name, '.');
  // A dot before the last slash belongs to a directory, so "dir.c/readme" gets no syntax.
  if (!dot || std::strchr(dot, '/')) return nullptr;
  if (cpStrICmp(dot, ".mac", 0) == 0) return &synMacTable;
  for (const char* ext : {".c", ".cpp", ".h", ".hpp"})
    if (cpStrICmp(dot, ext, 0) == 0) return &synCTable;
  return nullptr;
}

// Answers the bytes shown per row; the mask aligns the first offset. Offset 37 becomes 32 in a
// window of 58 columns or more and 36 in a narrower one.
int edwHexLayout(int width, int* mask) {
  if (width >= 58) {
    if (mask) *mask = -16;
    return 16;
  }
  if (mask) *mask = -4;
  return 8;
}

// Ten columns are kept from the width, but a row has at least one byte: width 80 gives 70 and
// width 8 gives 1. The mask -1 leaves any offset as it is.
int edwHexRawLayout(int width, int* mask) {
  if (mask) *mask = -1;
  return width - 10 > 0 ? width - 10 : 1;
}

void edwAttach(EditWindow* w, TextDoc* doc) {
  if (w->document == doc) return;
  // Leaving the old document frees it if this was its last window, so callers must not use it
  // afterwards without another window on it.
  if (w->document) edwDetach(w);
  w->document = doc;
  ringAppend(&doc->windows, &w->base);
  w->syntax = (doc->flags & kDocUntitled) ? nullptr : edwSyntaxOf(doc->fileName.c_str());
}

// Answers the number of windows still on the document, or docFree's answer when this was the last
// one.
int edwDetach(EditWindow* w) {
  TextDoc* doc = w->document;
  if (!doc) return 0;
  ringRemove(&doc->windows, &w->base);
  w->document = nullptr;
  w->topLine = w->leftColumn = w->byteOffset = 0;
  const int left = ringCount(&doc->windows);
  if (left > 0) return left;
  // Sent before docFree, so the receiver can still read the document through the argument;
  // w->document is already null by then.
  w->notify(w, kEdwNoteLastWindow, doc);
  return docFree(doc);
}

// A null doc is allowed and gives an empty window to be filled by edwAttach later.
EditWindow* edwCreateOnDoc(int left, int top, int width, int height, TextDoc* doc, uint32_t flags) {
  EditWindow* w = newWindow(left, top, width, height, flags);
  if (!w) return nullptr;
  ringAppend(windows(), w);
  if (doc) edwAttach(w, doc);
  return w;
}

EditWindow* edwCreate(int left, int top, int width, int height, const char* name, uint32_t flags) {
  EditWindow* w = newWindow(left, top, width, height, flags);
  if (!w) return nullptr;
  if (!(flags & kEdwCreateNoDoc)) {
    // A file already open is shared as it stands: the editable flag, default code page and journal
    // below apply only to a document created here.
    TextDoc* doc = name && *name ? docFindOpen(name) : nullptr;
    if (!doc) {
      const bool editable = flags & kEdwCreateEditable;
      const uint32_t docFlags = editable ? 0 : kDocReadOnly;
      doc = docCreate(name && *name ? name : nullptr,
                      bufferSize(editable ? bufEditable : bufReadOnly),
                      editable ? bufferSize(bufSecond) : 12, docFlags, 0);
      if (doc && defaultDocCodePage) docSetCodePage(doc, defaultDocCodePage);
      if (doc && editable && !doc->journal) docNewJournal(doc, true);
    }
    if (!doc) {
      w->notify(w, kEdwNoteOpenFailed, name);
      // The window is not in the list yet, so a plain delete is enough.
      delete w;
      return nullptr;
    }
    edwAttach(w, doc);
  }
  ringAppend(windows(), w);
  return w;
}

// The text lives in memory and is wrapped at the window's width; the hex flag is masked off
// because that wrapping formatter is set below.
EditWindow* edwCreateText(int left, int top, int width, int height, int capacity, uint32_t flags) {
  EditWindow* w = newWindow(left, top, width, height, flags & ~kEdwCreateHex);
  if (!w) return nullptr;
  const uint32_t docFlags =
      kDocMemory | kDocLfEnds | ((flags & kEdwCreateEditable) ? 0 : kDocReadOnly);
  TextDoc* doc = docCreate(nullptr, capacity < 0 ? 0 : capacity, 0, docFlags, 0);
  if (!doc) {
    delete w;
    return nullptr;
  }
  w->formatLine = docFormatWrapped;
  w->textColour = w->blockColour = w->activeColour = 0;
  edwAttach(w, doc);
  ringAppend(windows(), w);
  return w;
}

// Replaces a text window by one of another capacity, keeping place, colours, owner and handler.
// The old window is freed only on success; after null it is still valid. Activation, block and
// scroll position are not carried over.
EditWindow* edwRecreateText(EditWindow* old, int capacity) {
  TextDoc* from = old->document;
  EditWindow* w =
      edwCreateText(old->left, old->top, old->width, old->height, capacity,
                    kEdwCreateEditable | ((old->flags & kEdwViewer) ? kEdwCreateViewer : 0));
  if (!w) return nullptr;
  w->notify = old->notify;
  w->owner = old->owner;
  edwSetColors(w, old->textColour, old->blockColour, old->activeColour);
  if (from) {
    // Text beyond the new capacity is cut off.
    const int32_t n =
        std::min(docWindowLength(from), static_cast<int32_t>(capacity < 0 ? 0 : capacity));
    std::string text(static_cast<size_t>(n), '\0');
    const int32_t got = docReadText(from, 0, text.data(), n);
    docGoto(w->document, 0, 0);
    if (got > 0) docInsertText(w->document, text.data(), got);
    docGoto(w->document, 0, 0);
  }
  // Set only now: the document was created editable so that the old text could be inserted.
  w->document->flags |= kDocReadOnly;
  edwFree(old);
  return w;
}

EditWindow* edwCreateList(int left, int top, int width, int height, TextDoc* doc) {
  EditWindow* w = edwCreateOnDoc(left, top, width, height, doc, kEdwCreateViewer);
  if (!w) return nullptr;
  // The list handler replaces the one chosen by newWindow.
  w->key = edwListKey;
  if (doc) {
    // A negative lineCount means the lines are not counted yet; asking for an unreachable line
    // runs through the whole text.
    if (doc->lineCount < 0) {
      int32_t offset = 0;
      docLineToOffsetR(doc, INT32_MAX, &offset);  // counts the lines
    }
    docGoto(doc, 0, 0);
  }
  return w;
}

void edwFree(EditWindow* w) {
  if (!w) return;
  // The flag is dropped without edwActivate, so freeing an active window neither redraws it nor
  // sends the deactivation note.
  if (w->flags & kEdwActive) w->flags &= ~kEdwActive;
  // Must come before the delete, since detaching may still call the window's handler.
  edwDetach(w);
  ringRemove(windows(), w);
  delete w;
}

// Answers the window that was active, so a caller can activate it again later, or null if there
// was none.
EditWindow* edwDeactivateAll() {
  EditWindow* was = nullptr;
  for (void* e = ringFirst(windows()); e; e = ringNext(windows(), e)) {
    auto* w = static_cast<EditWindow*>(e);
    if (w->flags & kEdwActive) {
      was = w;
      edwActivate(w, false);
    }
  }
  return was;
}

// A document has room for one block only; a window keeps its own copy here while it is inactive.
static void copyBlock(EdwBlock* to, const TextDoc* d) {
  to->mode = d->blockMode;
  std::memcpy(to->corners, d->blockCorners, sizeof to->corners);
  to->marking = d->marking;
  to->reversed = d->reversed;
}

// Windows on the same document share its cursor and block. Deactivation saves both in the window
// and activation puts them back, so each window seems to have its own.
void edwActivate(EditWindow* w, bool on) {
  TextDoc* d = w->document;
  if (on) {
    if (w->flags & kEdwActive) return;
    // The others must go first: this saves their cursor and block out of the document before this
    // window's values overwrite them.
    edwDeactivateAll();
    w->flags |= kEdwActive;
    w->base.flags |= kDocWindowActive;
    if (d) {
      // Relinking brings the window to the front, which also makes it the one through which
      // followChange acts.
      ringRemove(&d->windows, &w->base);
      ringAppend(&d->windows, &w->base);  // the list prepends
      d->blockMode = w->savedBlock.mode;
      std::memcpy(d->blockCorners, w->savedBlock.corners, sizeof d->blockCorners);
      d->marking = w->savedBlock.marking;
      d->reversed = w->savedBlock.reversed;
      edwGotoPos(w, w->savedLine, w->savedColumn, 0, 0);
    }
    // edwGotoPos draws only when the view moved or a block exists, so the change to the active
    // colour needs this redraw.
    edwRedraw(w);
    w->notify(w, kEdwNotePos, nullptr);
    w->notify(w, kEdwNoteActivated, nullptr);
    if (d && (d->flags & kDocNewFile)) {
      // Cleared before the note, so the new file is announced once.
      d->flags &= ~kDocNewFile;
      w->notify(w, kEdwNoteNewFile, nullptr);
    }
    return;
  }
  if (!(w->flags & kEdwActive)) return;
  if (d) {
    w->savedLine = edwLine(d);
    w->savedColumn = edwColumn(d);
    copyBlock(&w->savedBlock, d);
  }
  w->flags &= ~kEdwActive;
  w->base.flags &= ~kDocWindowActive;
  edwRedraw(w);
  // edwRedraw places the cursor only for an active window; this call is what hides it now.
  edwPlaceCursor(w);
  w->notify(w, kEdwNotePos, nullptr);
  w->notify(w, kEdwNoteDeactivated, nullptr);
}

int edwCursorShape(const EditWindow* w) {
  TextDoc* d = w->document;
  if (!(w->flags & kEdwActive) || !d || (w->flags & kEdwHex)) return 0x2000;
  if (d->virtualColumns > 0 || d->virtualLines > 0) return 0x0307;  // past the line or text
  const bool memory = d->flags & kDocMemory;
  // A memory text reads the flag the other way round: overwrite 0 gives 0x0106 there and 0x0607 in
  // a file's window.
  const bool overwrite = memory ? !w->overwrite : w->overwrite;
  return overwrite ? 0x0106 : 0x0607;
}

void edwPlaceCursor(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || !(w->flags & kEdwActive) || (w->flags & kEdwHex)) {
    conSetCursorShape(0x2000);
    return;
  }
  const int32_t row = edwLine(d) - w->topLine, col = edwColumn(d) - w->leftColumn;
  if (row < 0 || row >= textRows(w) || col < 0 || col >= w->width) {
    conSetCursorShape(0x2000);
    return;
  }
  conSetCursorPos(w->left + col, w->top + row);
  conSetCursorShape(edwCursorShape(w));
}

namespace {

// What every row of one redraw shares.
struct RowPainter {
  EditWindow* w;
  LexState lex;
  bool colour, active;
  char shown[docMaxLine + 1];

  explicit RowPainter(EditWindow* window) : w(window) {
    // Colouring needs both a syntax and a colour table; without either, no lexer is set up. One
    // lexer state serves all rows of the redraw.
    colour = w->syntax && w->syntaxColours;
    active = w->flags & kEdwActive;
    if (colour) lexSetUp(&lex, w->syntax, w->syntaxColours, w->document->codePage);
  }
  // Formats the row from the document's position (n stays 0 for a row past
  // the text) and writes it; false when the file changed on disk meanwhile.
  bool row(int32_t r, bool inText) {
    TextDoc* d = w->document;
    int spans = 0;
    ConSpan span[2];
    int n = 0;
    if (inText) {
      // The document's block belongs to the active window, so other windows and hex views pass -1
      // instead of a line number.
      const int32_t line = (w->flags & kEdwHex) || !active ? -1 : w->topLine + r;
      n = w->formatLine(d, w->leftColumn, w->width, line, &spans, span,
                        static_cast<uint8_t>(w->blockColour), colour ? &lex : nullptr);
    }
    // Tested after formatting and before writing, so a row read from a changed file does not reach
    // the screen.
    if (d->changedOnDisk) return false;
    const char* text = docLineBuf;
    if (n > 0 && d->codePage != w->inputCodePage) {
      // n stays the same after conversion, which holds for code pages with one byte per character.
      cpConvert(w->inputCodePage, shown, sizeof shown, d->codePage, docLineBuf, n);
      text = shown;
    }
    w->putLine(w, r, text, w->width, n, spans, span, colour && n ? docRowColours() : nullptr);
    return true;
  }
};

bool memoryText(const EditWindow* w) { return w->document && (w->document->flags & kDocMemory); }

// The offset of a view line: wrapped at the width in a memory text.
int32_t viewLineOffset(EditWindow* w, int32_t line, int32_t* offset) {
  // Both calls answer the line really reached: less than asked when the text ends earlier,
  // negative on failure.
  TextDoc* d = w->document;
  return memoryText(w) ? docWrappedLineToOffset(d, line, offset, w->width)
                       : docLineToOffsetR(d, line, offset);
}

// A byte block is shown by lines and columns of the window's wrapped view.
void byteBlockCorners(EditWindow* w) {
  TextDoc* d = w->document;
  if (d->blockMode != kBlockBytes) return;
  int32_t* c = d->blockCorners;
  // Slots 4 and 5 hold the two ends in either order: 90 and 40 give lo 40 and hi 90. Slots 0 to 3
  // are worked out anew at each draw, because they depend on the window's width.
  const int32_t lo = c[4] < c[5] ? c[4] : c[5], hi = c[4] < c[5] ? c[5] : c[4];
  docWrappedPosOf(d, 0, 0, lo, &c[0], &c[1], w->width);
  docWrappedPosOf(d, 0, 0, hi, &c[2], &c[3], w->width);
}

// Draws every row once; false when the document's file changed on disk on
// the way, which stops the rows.
bool drawRows(EditWindow* w) {
  TextDoc* d = w->document;
  const int32_t rows = textRows(w);
  const int32_t length = docWindowLength(d);
  RowPainter paint(w);
  if (w->flags & kEdwHex) {
    const int perRow = w->layout(w->width, nullptr);
    for (int32_t r = 0; r < rows; ++r) {
      // Hex rows are found by arithmetic: from offset 32 with 16 bytes a row, row 2 starts at 64.
      // Rows at or past the end are drawn blank.
      const int32_t at = w->byteOffset + r * perRow;
      if (at < length) docSetPos(d, at);
      if (!paint.row(r, at < length)) return false;
    }
    return true;
  }
  byteBlockCorners(w);
  int32_t offset = 0;
  const int32_t reached = viewLineOffset(w, w->topLine, &offset);
  // A failure without a change on disk counts as done, since reloading would not help; the rows
  // stay undrawn.
  if (reached < 0) return !d->changedOnDisk;
  bool past = reached < w->topLine;
  docSetPos(d, offset);
  w->base.topOffset = offset;
  // Formatting a row moves the document's position to the next one, so the rows must be drawn in
  // order from the top.
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t before = docPos(d);
    const bool inText = !past && before <= length;
    if (!paint.row(r, inText)) return false;
    // At the end of the text the position stops moving. The empty last line is thus drawn once as
    // text, and the rows below it are blank.
    if (inText && docPos(d) == before && before >= length) past = true;
  }
  return true;
}

// The cursor's row alone; false as above.
bool drawCursorRow(EditWindow* w) {
  TextDoc* d = w->document;
  const int32_t line = edwLine(d), r = line - w->topLine;
  // A cursor line outside the view needs no drawing and counts as success.
  if (r < 0 || r >= textRows(w)) return true;
  byteBlockCorners(w);
  int32_t offset = 0;
  const int32_t reached = viewLineOffset(w, line, &offset);
  if (reached < 0) return !d->changedOnDisk;
  docSetPos(d, offset);
  RowPainter paint(w);
  return paint.row(r, reached == line);
}

// A file changed by another program is read again and the rows begin anew;
// a file that keeps changing is drawn as it stands at the last try.
void drawUntilSteady(EditWindow* w, bool (*draw)(EditWindow*)) {
  TextDoc* d = w->document;
  // At most three reloads and four draws.
  for (int tries = 0; !draw(w) && tries < 3; ++tries) docReload(d);
  if (w->flags & kEdwActive) edwPlaceCursor(w);
}

}  // namespace

TextDoc* edwRedraw(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d) return nullptr;
  drawUntilSteady(w, drawRows);
  return d;
}

// Draws once and never reloads, even when the file changed on disk; the rows then stop where the
// change was seen.
void edwRedrawAlt(EditWindow* w) {
  if (!w->document) return;
  drawRows(w);
  if (w->flags & kEdwActive) edwPlaceCursor(w);
}

void edwRedrawLine(EditWindow* w) {
  if (!w->document) return;
  // A hex view has no cursor row to draw alone.
  if (w->flags & kEdwHex) {
    edwRedraw(w);
    return;
  }
  drawUntilSteady(w, drawCursorRow);
}

// Moves the document's cursor and scrolls just enough to keep the given margins around it. The
// position note is sent even when nothing scrolled.
void edwGotoPos(EditWindow* w, int32_t line, int32_t column, int32_t marginColumns,
                int32_t marginRows) {
  TextDoc* d = w->document;
  if (!d) return;
  if (w->flags & kEdwHex) {
    edwPlaceCursor(w);
    w->notify(w, kEdwNotePos, nullptr);
    return;
  }
  const bool memory = memoryText(w);
  const int32_t r = !memory && (w->flags & kEdwReserveRow) ? 1 : 0;
  if (memory)
    docGotoWrapped(d, line, column, w->width);
  else
    docGoto(d, line, column);
  // Margins are held between 0 and one less than the window's size, so that they cannot exceed it.
  if (marginColumns > w->width - 1) marginColumns = w->width - 1;
  if (marginRows > w->height - 1) marginRows = w->height - 1;
  if (marginColumns < 0) marginColumns = 0;
  if (marginRows < 0) marginRows = 0;
  // The place is read back from the document, which decides where the cursor really stands.
  const int32_t c = edwColumn(d), l = edwLine(d);
  int32_t leftCol = w->leftColumn;
  // With width 80, margin 5 and leftColumn 0, column 85 is past 75, so leftCol becomes 85 + 5 - 80
  // + 1 = 11. The cursor shows at column 74 with five columns to its right.
  if (c < marginColumns + leftCol) {
    leftCol = c - marginColumns > 0 ? c - marginColumns : 0;
  } else if (c >= w->width + leftCol - marginColumns) {
    leftCol = c + marginColumns - w->width + 1;
  }
  int32_t topLine = w->topLine;
  if (l < marginRows + topLine) {
    topLine = l - marginRows > 0 ? l - marginRows : 0;
  } else if (l >= topLine + w->height - r - marginRows) {
    topLine = r + l + marginRows - w->height + 1;
  }
  // A block forces the redraw even without scrolling, since moving the cursor can change what is
  // marked.
  if (topLine != w->topLine || leftCol != w->leftColumn || d->blockMode) {
    if (topLine != w->topLine) w->base.topOffset = -1;  // found again by the redraw
    w->topLine = w->base.topLine = topLine;
    w->leftColumn = leftCol;
    edwRedraw(w);
  }
  edwPlaceCursor(w);
  w->notify(w, kEdwNotePos, nullptr);
}

// Scrolls the view first and lets the cursor follow, the reverse of edwGotoPos, and sends no
// position note itself. In a hex view line is a byte offset, not a line number.
void edwScrollTo(EditWindow* w, int32_t line, int32_t column) {
  TextDoc* d = w->document;
  if (!d) return;
  if (w->flags & kEdwHex) {
    int mask = -1;
    w->layout(w->width, &mask);
    if (line < 0) line = 0;
    // Rounded down to the layout's alignment: 100 with mask -16 becomes 96.
    w->byteOffset = line & mask;
    const int32_t limit = w->width - 10 > 0 ? w->width - 10 : 0;
    w->leftColumn = column < 0 ? 0 : (column > limit ? limit : column);
  } else {
    if (line < 0) line = 0;
    const bool memory = memoryText(w);
    int32_t offset = 0;
    const int32_t reached = viewLineOffset(w, line, &offset);
    // A line past the end settles on the last one reached.
    w->topLine = w->base.topLine = reached < 0 ? 0 : reached;
    w->base.topOffset = offset;
    const int32_t limit = memory ? w->width : docMaxLine;
    w->leftColumn = column < 0 ? 0 : (column > limit ? limit : column);
    // In a viewer the cursor sits at the top left corner of the view, so it moves with every
    // scroll.
    if (w->flags & kEdwViewer) {
      if (memory)
        docGotoWrapped(d, w->topLine, w->leftColumn, w->width);
      else
        docGoto(d, w->topLine, w->leftColumn);
    } else {
      int32_t l = edwLine(d), c = edwColumn(d);
      if (c < w->leftColumn) c = w->leftColumn;
      if (c >= w->leftColumn + w->width) c = w->leftColumn + w->width - 1;
      if (l < w->topLine) l = w->topLine;
      if (l >= w->topLine + textRows(w)) l = w->topLine + textRows(w) - 1;
      if (l != edwLine(d) || c != edwColumn(d)) {
        if (memory)
          docGotoWrapped(d, l, c, w->width);
        else
          docGoto(d, l, c);
      }
    }
  }
  edwRedraw(w);
  edwPlaceCursor(w);
}

int edwHandleKey(EditWindow* w, int key, int modifiers) {
  return w->key ? w->key(w, key, modifiers) : 0;
}

void edwSetColors(EditWindow* w, int text, int block, int active) {
  w->textColour = text;
  w->blockColour = block;
  w->activeColour = active;
}

// Null puts the default handler back, keeping w->notify callable.
void edwSetNotify(EditWindow* w, EdwNotify notify) { w->notify = notify ? notify : defaultNotify; }

void edwSetReserveRow(EditWindow* w, bool on) {
  if (on)
    w->flags |= kEdwReserveRow;
  else
    w->flags &= ~kEdwReserveRow;
}

EditWindow* docCurrentWindow(TextDoc* doc) {
  return reinterpret_cast<EditWindow*>(docActiveWindow(doc));
}

EditWindow* docWindowOfFile(const char* name) {
  TextDoc* doc = docFindOpen(name);
  return doc ? docCurrentWindow(doc) : nullptr;
}

void edwSetInsertMode(EditWindow* w, bool overwrite) { w->overwrite = overwrite ? 1 : 0; }
int edwGetOverwrite(const EditWindow* w) { return w->overwrite; }

// Answers the bit's former state, so a caller can restore it.
static bool setFlag(uint32_t* flags, uint32_t bit, bool on) {
  const bool was = *flags & bit;
  *flags = on ? (*flags | bit) : (*flags & ~bit);
  return was;
}

bool edwSetAutoIndent(EditWindow* w, bool on) { return setFlag(&w->flags, kEdwAutoIndent, on); }

// The table is kept by pointer and must outlive its use by the window; null turns colouring off.
void edwSetSyntaxColours(EditWindow* w, const uint8_t* colours) { w->syntaxColours = colours; }

void edwSetSyntax(EditWindow* w, int kind) {
  TextDoc* d = w->document;
  // A named file's extension decides and kind is ignored; kind counts only for untitled texts or a
  // window without a document.
  if (d && !d->fileName.empty() && !(d->flags & kDocUntitled))
    w->syntax = edwSyntaxOf(d->fileName.c_str());
  else
    w->syntax = kind == 1 ? &synMacTable : kind == 2 ? &synCTable : nullptr;
}

void edwRedrawAll(TextDoc* doc) {
  for (void* e = ringFirst(&doc->windows); e; e = ringNext(&doc->windows, e))
    edwRedraw(reinterpret_cast<EditWindow*>(e));
}

void edwSetCodePage(EditWindow* w, int codePage) {
  if (!w->document) return;
  docSetCodePage(w->document, static_cast<uint32_t>(codePage));
  // The code page belongs to the document, so all its windows are drawn again.
  edwRedrawAll(w->document);
}

bool edwSetLfOnly(EditWindow* w, bool on) {
  return w->document && setFlag(&w->document->flags, kDocLfEnds, on);
}

// A document changes between read-only and editable with buffers of the
// sizes of its new kind: its text is held by its file (or its swap file
// once changed), so fresh buffers take it up from there.
static int reallocate(TextDoc* d, bool editable) {
  // One allocation holds the text window and, behind it, the table. If it fails, the document is
  // still untouched and -1 is answered.
  const int window = bufferSize(editable ? bufEditable : bufReadOnly);
  const int table = editable ? bufferSize(bufSecond) : 12;
  auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(window) + table + 1));
  if (!buffer) return -1;
  // The position must be saved before detaching, and can be restored only once the new buffer and
  // table are in place.
  docSavePos(d);
  docDetach(d);
  d->windowBuffer = d->windowCursor = d->windowEnd = buffer;
  d->windowSize = window;
  // A window of 16384 bytes gets overlaps of 2048 forward and 4096 backward.
  d->forwardOverlap = window / 8;
  d->backwardOverlap = window / 4;
  // The cached offsets refer to the old buffer; -1 marks them unknown, as it does for each
  // window's topOffset below.
  d->cursorOffset = d->lineStart = -1;
  d->flags = editable ? (d->flags & ~kDocReadOnly) : (d->flags | kDocReadOnly);
  docAttachTable(d, reinterpret_cast<uint8_t*>(buffer + window), table);
  for (void* e = ringFirst(&d->windows); e; e = ringNext(&d->windows, e))
    static_cast<DocWindow*>(e)->topOffset = -1;
  docRestorePos(d);
  return 0;
}

// Bit 0 of flags makes the document editable, bit 1 makes the window a viewer; the two are
// independent. On -1 the window's viewer flag is unchanged.
int edwSetEditable(EditWindow* w, uint32_t flags) {
  TextDoc* d = w->document;
  if (!d) return -1;
  const bool editable = flags & 1;
  // True only when the kind really changes: editable wanted while the document is read-only, or
  // the reverse.
  if (!(d->flags & kDocMemory) && editable == static_cast<bool>(d->flags & kDocReadOnly)) {
    // A changed text cannot lose its edits to a read-only table of 12 bytes
    // unless it was spilled to the swap file first.
    if (!editable && docIsModified(d) && !(d->flags & kDocSwapped) && docSave(d, 1) != 0) return -1;
    if (reallocate(d, editable) != 0) return -1;
    if (editable && !d->journal) docNewJournal(d, true);
  } else if (d->flags & kDocMemory) {
    // A memory text has no file to be read again from, so its buffer stays and only the flag
    // changes.
    d->flags = editable ? (d->flags & ~kDocReadOnly) : (d->flags | kDocReadOnly);
  }
  if (flags & 2) {
    w->flags |= kEdwViewer;
    docGoto(d, w->topLine, w->leftColumn);
  } else {
    w->flags &= ~kEdwViewer;
  }
  edwRedraw(w);
  return 0;
}

// Applies to windows and documents created later. A document code page of 0 leaves a new document
// with the one it was created with.
void edwSetDefaults(int docCodePage, int inputCodePage) {
  defaultDocCodePage = static_cast<uint8_t>(docCodePage);
  defaultInputCodePage = static_cast<uint8_t>(inputCodePage);
}
int edwGetDefaultCodePage() { return defaultDocCodePage; }

// The step is shared by all documents and is at least 1; the former value is answered.
int edwSetTabStep(int step) {
  const int was = docTabStep;
  docTabStep = step < 1 ? 1 : step;
  return was;
}

bool edwSetTabToSpaces(bool on) {
  const bool was = docTabToSpace;
  docTabToSpace = on;
  return was;
}

int edwInsertText(EditWindow* w, const char* text) {
  if (!w->document || !text) return -1;
  return docInsertText(w->document, text, static_cast<int32_t>(std::strlen(text)));
}

// The document's cursor to the end of its text.
void edwCursorToEnd(EditWindow* w) {
  TextDoc* d = w->document;
  const int32_t end = docWindowLength(d);
  int32_t line = 0, column = 0;
  if (memoryText(w)) {
    // A memory text is positioned by wrapped lines, so the end offset is converted at this
    // window's width.
    docWrappedPosOf(d, 0, 0, end, &line, &column, w->width);
    docGotoWrapped(d, line, column, w->width);
  } else {
    int32_t start = 0;
    // Gives the line holding the end and the offset where it starts; the column is then measured
    // from that start.
    line = docOffsetToLine(d, end, &start);
    docGoto(d, line, docColumnAt(d, start, end));
  }
}

int edwAppendText(EditWindow* w, const char* text, int32_t length) {
  if (!w->document || !text) return -1;
  // A negative length means a text ended by NUL.
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  edwCursorToEnd(w);
  return docInsertText(w->document, text, length);
}

// Copies at most size - 1 bytes and ends them with NUL: a buffer of 10 gets 9 bytes of a longer
// text. Without a document it answers -1 and leaves an empty string; a failed read answers 0.
int32_t edwGetText(EditWindow* w, char* buffer, int32_t size) {
  if (!buffer || size < 1) return -1;
  buffer[0] = 0;
  if (!w->document) return -1;
  const int32_t want = std::min(docWindowLength(w->document), size - 1);
  const int32_t got = docReadText(w->document, 0, buffer, want);
  buffer[got > 0 ? got : 0] = 0;
  return got > 0 ? got : 0;
}
