// Editor windows: creation over a file or a document, activation, cursor
// placement with margins, scrolling and redraw.
#include "edit/win/editwin.h"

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
#include "edit/win/posstore.h"
#include "files/fsapi.h"

namespace {

int bufReadOnly = 16384, bufEditable = 16384, bufSecond = 2048;
RingList openWindows;  // every window, to find the active one
bool listMade = false;

RingList* windows() {
  if (!listMade) {
    ringInit(&openWindows, RING_NOT_OWNER, offsetof(EditWindow, allLink));
    listMade = true;
  }
  return &openWindows;
}

int defaultNotify(EditWindow*, int, const void*) { return -1; }

// What the document asks of its windows goes on to the window's creator;
// its change command is followed through the change entry below.
constexpr int kCommandChange = 18;
int documentCommand(DocWindow* base, int command, const char*, void* arg) {
  if (command == kCommandChange) return 0;
  auto* w = reinterpret_cast<EditWindow*>(base);
  return w->notify(w, command, arg);
}

// A change of the text: the remembered places of its file follow it (once,
// through the document's first window).
void followChange(DocWindow* base, const DocChange* change) {
  auto* w = reinterpret_cast<EditWindow*>(base);
  TextDoc* d = w->document;
  if (!d || ringFirst(&d->windows) != base) return;
  posShiftLines(posHistoryList(), change, d);
  posShiftLines(posStackList(), change, d);
  posShiftLines(posBookmarkList(), change, d);
}

void redrawAfterChange(DocWindow* base, bool) { edwRedraw(reinterpret_cast<EditWindow*>(base)); }

int bufferSize(int size) {
  if (size < 0) size = INT_MAX;
  if (size < 2048) size = 2048;
  return size / 1024 * 1024;
}

int32_t textRows(const EditWindow* w) {
  return w->height - ((w->flags & kEdwReserveRow) ? 1 : 0);
}

void putLine(EditWindow* w, int row, const char* text, int width, int length, int spanCount,
             const ConSpan* spans, const char* colours) {
  std::string cells(text, static_cast<size_t>(length));
  cells.resize(static_cast<size_t>(width), ' ');
  const uint8_t was =
      conSetTextAttr(static_cast<uint8_t>((w->flags & kEdwActive) ? w->activeColour : w->textColour));
  conWriteSpansAttr(w->left, w->top + row, cells.c_str(), width, spanCount, spans, colours);
  conSetTextAttr(was);
}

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
  w->base.command = documentCommand;
  w->base.changed = followChange;
  w->base.redraw = redrawAfterChange;
  w->savedLine = w->savedColumn = 0;
  if (flags & kEdwCreateViewer) w->flags |= kEdwViewer;
  if (flags & kEdwCreateHex) {
    w->flags |= kEdwHex | kEdwViewer;
    w->formatLine = docFormatHexDump;
    w->altFormatLine = docFormatHexRaw;
    w->layout = edwHexLayout;
    w->altLayout = edwHexRawLayout;
  }
  return w;
}

// The view's cursor line and column (virtual places included).
int32_t cursorLine(TextDoc* d) { return d->line + d->virtualLines; }
int32_t cursorColumn(TextDoc* d) { return d->column + d->virtualColumns; }

}  // namespace

void edwSetBufferSizes(int readOnly, int editable, int second) {
  bufReadOnly = readOnly;
  bufEditable = editable;
  bufSecond = second;
}

const SyntaxTable* edwSyntaxOf(const char* name) {
  if (!name || !*name) return nullptr;
  const char* dot = std::strrchr(name, '.');
  if (!dot || std::strchr(dot, '/')) return nullptr;
  if (cpStrICmp(dot, ".mac", 0) == 0) return &synMacTable;
  for (const char* ext : {".c", ".cpp", ".h", ".hpp"})
    if (cpStrICmp(dot, ext, 0) == 0) return &synCTable;
  return nullptr;
}

int edwHexLayout(int width, int* mask) {
  if (width >= 58) {
    if (mask) *mask = -16;
    return 16;
  }
  if (mask) *mask = -4;
  return 8;
}

int edwHexRawLayout(int width, int* mask) {
  if (mask) *mask = -1;
  return width - 10 > 0 ? width - 10 : 1;
}

void edwAttach(EditWindow* w, TextDoc* doc) {
  if (w->document == doc) return;
  if (w->document) edwDetach(w);
  w->document = doc;
  ringAppend(&doc->windows, &w->base);
  w->syntax = (doc->flags & kDocUntitled) ? nullptr : edwSyntaxOf(doc->fileName.c_str());
}

int edwDetach(EditWindow* w) {
  TextDoc* doc = w->document;
  if (!doc) return 0;
  ringRemove(&doc->windows, &w->base);
  w->document = nullptr;
  w->topLine = w->leftColumn = w->byteOffset = 0;
  const int left = ringCount(&doc->windows);
  if (left > 0) return left;
  w->notify(w, kEdwNoteLastWindow, doc);
  return docFree(doc);
}

EditWindow* edwCreateOnDoc(int left, int top, int width, int height, TextDoc* doc,
                           uint32_t flags) {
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
    TextDoc* doc = name && *name ? docFindOpen(name) : nullptr;
    if (!doc) {
      const bool editable = flags & kEdwCreateEditable;
      const uint32_t docFlags = editable ? 0 : kDocReadOnly;
      doc = docCreate(name && *name ? name : nullptr,
                      bufferSize(editable ? bufEditable : bufReadOnly),
                      editable ? bufferSize(bufSecond) : 12, docFlags, 0);
      if (doc && editable && !doc->journal) docNewJournal(doc, true);
    }
    if (!doc) {
      w->notify(w, kEdwNoteOpenFailed, name);
      delete w;
      return nullptr;
    }
    edwAttach(w, doc);
  }
  ringAppend(windows(), w);
  return w;
}

void edwFree(EditWindow* w) {
  if (!w) return;
  if (w->flags & kEdwActive) w->flags &= ~kEdwActive;
  edwDetach(w);
  ringRemove(windows(), w);
  delete w;
}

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

static void copyBlock(EdwBlock* to, const TextDoc* d) {
  to->mode = d->blockMode;
  std::memcpy(to->corners, d->blockCorners, sizeof to->corners);
  to->marking = d->marking;
  to->reversed = d->reversed;
}

void edwActivate(EditWindow* w, bool on) {
  TextDoc* d = w->document;
  if (on) {
    if (w->flags & kEdwActive) return;
    edwDeactivateAll();
    w->flags |= kEdwActive;
    w->base.flags |= kDocWindowActive;
    if (d) {
      ringRemove(&d->windows, &w->base);
      ringAppend(&d->windows, &w->base);  // the list prepends
      d->blockMode = w->savedBlock.mode;
      std::memcpy(d->blockCorners, w->savedBlock.corners, sizeof d->blockCorners);
      d->marking = w->savedBlock.marking;
      d->reversed = w->savedBlock.reversed;
      edwGotoPos(w, w->savedLine, w->savedColumn, 0, 0);
    }
    edwRedraw(w);
    w->notify(w, kEdwNotePos, nullptr);
    w->notify(w, kEdwNoteActivated, nullptr);
    if (d && (d->flags & kDocNewFile)) {
      d->flags &= ~kDocNewFile;
      w->notify(w, kEdwNoteNewFile, nullptr);
    }
    return;
  }
  if (!(w->flags & kEdwActive)) return;
  if (d) {
    w->savedLine = cursorLine(d);
    w->savedColumn = cursorColumn(d);
    copyBlock(&w->savedBlock, d);
  }
  w->flags &= ~kEdwActive;
  w->base.flags &= ~kDocWindowActive;
  edwRedraw(w);
  edwPlaceCursor(w);
  w->notify(w, kEdwNotePos, nullptr);
  w->notify(w, kEdwNoteDeactivated, nullptr);
}

int edwCursorShape(const EditWindow* w) {
  TextDoc* d = w->document;
  if (!(w->flags & kEdwActive) || !d || (w->flags & kEdwHex)) return 0x2000;
  if (d->virtualColumns > 0 || d->virtualLines > 0) return 0x0307;  // past the line or text
  const bool memory = d->flags & kDocMemory;
  const bool overwrite = memory ? !w->overwrite : w->overwrite;
  return overwrite ? 0x0106 : 0x0607;
}

void edwPlaceCursor(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || !(w->flags & kEdwActive) || (w->flags & kEdwHex)) {
    conSetCursorShape(0x2000);
    return;
  }
  const int32_t row = cursorLine(d) - w->topLine, col = cursorColumn(d) - w->leftColumn;
  if (row < 0 || row >= textRows(w) || col < 0 || col >= w->width) {
    conSetCursorShape(0x2000);
    return;
  }
  conSetCursorPos(w->left + col, w->top + row);
  conSetCursorShape(edwCursorShape(w));
}

// Draws every row once; false when the document's file changed on disk on
// the way, which stops the rows.
static bool drawRows(EditWindow* w) {
  TextDoc* d = w->document;
  const int32_t rows = textRows(w);
  const bool active = w->flags & kEdwActive;
  LexState lex;
  const bool colour = w->syntax && w->syntaxColours;
  if (colour) lexSetUp(&lex, w->syntax, w->syntaxColours, d->codePage);
  const int32_t length = docLength(d);
  const bool hex = w->flags & kEdwHex;
  const int perRow = hex ? w->layout(w->width, nullptr) : 0;
  int32_t offset = 0;
  bool past = false;
  if (!hex) {
    const int32_t reached = docLineToOffsetR(d, w->topLine, &offset);
    if (reached < 0) return !d->changedOnDisk;
    past = reached < w->topLine;
    docSetPos(d, offset);
    w->base.topOffset = offset;
  }
  char shown[docMaxLine + 1];
  for (int32_t r = 0; r < rows; ++r) {
    int spans = 0;
    ConSpan span[2];
    int n = 0;
    if (hex) {
      const int32_t at = w->byteOffset + r * perRow;
      if (at < length) {
        docSetPos(d, at);
        n = w->formatLine(d, w->leftColumn, w->width, -1, &spans, nullptr, 0, nullptr);
      }
    } else if (!past && docPos(d) <= length) {
      const int32_t before = docPos(d);
      n = w->formatLine(d, w->leftColumn, w->width, active ? w->topLine + r : -1, &spans, span,
                        static_cast<uint8_t>(w->blockColour), colour ? &lex : nullptr);
      if (docPos(d) == before && before >= length) past = true;
    }
    if (d->changedOnDisk) return false;
    const char* text = docLineBuf;
    if (n > 0 && d->codePage != w->inputCodePage) {
      cpConvert(w->inputCodePage, shown, sizeof shown, d->codePage, docLineBuf, n);
      text = shown;
    }
    w->putLine(w, r, text, w->width, n, spans, span, colour && n ? docRowColours() : nullptr);
  }
  return true;
}

TextDoc* edwRedraw(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d) return nullptr;
  // A file changed by another program is read again and the rows begin
  // anew; a file that keeps changing is drawn as it stands at the last try.
  for (int tries = 0; !drawRows(w) && tries < 3; ++tries) docReload(d);
  if (w->flags & kEdwActive) edwPlaceCursor(w);
  return d;
}

void edwGotoPos(EditWindow* w, int32_t line, int32_t column, int32_t marginColumns,
                int32_t marginRows) {
  TextDoc* d = w->document;
  if (!d) return;
  if (w->flags & kEdwHex) {
    edwPlaceCursor(w);
    w->notify(w, kEdwNotePos, nullptr);
    return;
  }
  const int32_t r = (w->flags & kEdwReserveRow) ? 1 : 0;
  docGoto(d, line, column);
  if (marginColumns > w->width - 1) marginColumns = w->width - 1;
  if (marginRows > w->height - 1) marginRows = w->height - 1;
  if (marginColumns < 0) marginColumns = 0;
  if (marginRows < 0) marginRows = 0;
  const int32_t c = cursorColumn(d), l = cursorLine(d);
  int32_t leftCol = w->leftColumn;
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
  if (topLine != w->topLine || leftCol != w->leftColumn || d->blockMode) {
    if (topLine != w->topLine) w->base.topOffset = -1;  // found again by the redraw
    w->topLine = w->base.topLine = topLine;
    w->leftColumn = leftCol;
    edwRedraw(w);
  }
  edwPlaceCursor(w);
  w->notify(w, kEdwNotePos, nullptr);
}

void edwScrollTo(EditWindow* w, int32_t line, int32_t column) {
  TextDoc* d = w->document;
  if (!d) return;
  if (w->flags & kEdwHex) {
    int mask = -1;
    w->layout(w->width, &mask);
    if (line < 0) line = 0;
    w->byteOffset = line & mask;
    const int32_t limit = w->width - 10 > 0 ? w->width - 10 : 0;
    w->leftColumn = column < 0 ? 0 : (column > limit ? limit : column);
  } else {
    if (line < 0) line = 0;
    int32_t offset = 0;
    const int32_t reached = docLineToOffsetR(d, line, &offset);
    w->topLine = w->base.topLine = reached < 0 ? 0 : reached;
    w->base.topOffset = offset;
    w->leftColumn = column < 0 ? 0 : (column > docMaxLine ? docMaxLine : column);
    if (w->flags & kEdwViewer) {
      docGoto(d, w->topLine, w->leftColumn);
    } else {
      int32_t l = cursorLine(d), c = cursorColumn(d);
      if (c < w->leftColumn) c = w->leftColumn;
      if (c >= w->leftColumn + w->width) c = w->leftColumn + w->width - 1;
      if (l < w->topLine) l = w->topLine;
      if (l >= w->topLine + textRows(w)) l = w->topLine + textRows(w) - 1;
      if (l != cursorLine(d) || c != cursorColumn(d)) docGoto(d, l, c);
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

void edwSetNotify(EditWindow* w, EdwNotify notify) { w->notify = notify ? notify : defaultNotify; }

void edwSetReserveRow(EditWindow* w, bool on) {
  if (on) w->flags |= kEdwReserveRow;
  else w->flags &= ~kEdwReserveRow;
}

EditWindow* docCurrentWindow(TextDoc* doc) {
  return reinterpret_cast<EditWindow*>(docActiveWindow(doc));
}

EditWindow* docWindowOfFile(const char* name) {
  TextDoc* doc = docFindOpen(name);
  return doc ? docCurrentWindow(doc) : nullptr;
}
