// Text operations of a window: the edit guard, block marking, copy, cut
// and paste, line and word deletes, undo, insert file and save as.
#include "edit/win/edwedit.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cpcase.h"
#include "edit/doc/docclip.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/doc/docsearch.h"
#include "edit/win/edwsearch.h"
#include "files/fsapi.h"

// Chooses where copy, cut and paste go for every window: the system clipboard when true, the scrap
// when false. It is read at each call, so a change applies from the next one.
bool edwSystemClipboard = false;

namespace {

// A memory text is addressed by rows wrapped at the window's width, any other document by its own
// lines. Position conversions must branch on this, or lines and offsets disagree.
bool memoryText(const EditWindow* w) { return w->document->flags & kDocMemory; }

// One undo step over what the caller does between the two.
struct UndoStep {
  TextDoc* d;
  // The group records the visible cursor, so build the step before moving the cursor. The
  // destructor closes the group on early returns too.
  explicit UndoStep(TextDoc* doc) : d(doc) { docGroupBegin(d, edwLine(d), edwColumn(d)); }
  ~UndoStep() { docGroupEnd(d, true); }
  // A copy would end the same group twice.
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;
};

// The cursor to an offset.
void gotoOffset(EditWindow* w, int32_t offset, int32_t marginColumns) {
  int32_t line = 0, column = 0;
  edwOffsetPos(w, offset, &line, &column);
  edwGotoPos(w, line, column, marginColumns, 0);
}

// Negative values, which docPeek gives when there is no character, and line ends count as
// separators, so word scans stop at both.
bool wordChar(TextDoc* d, int c) {
  return c >= 0 && c != '\n' && cpIsIdentChar(c, static_cast<CodePageId>(d->codePage));
}

// The offset of the next word start from an offset; -1 below the text.
int32_t nextWordStart(TextDoc* d, int32_t from) {
  // Finishes the current word, then skips separators, line ends included: in "ab  cd", offset 1
  // leads to 4.
  docSetPos(d, from);
  int c;
  while (wordChar(d, c = docPeek(d))) docGetChar(d);
  while ((c = docPeek(d)) >= 0 && !wordChar(d, c)) docGetChar(d);
  return docPos(d);
}

// Skips separators backwards, then the word before them. In "ab  cd", offset 6 gives 4 and offset
// 4 gives 0. Only the read position moves; the cursor stays put.
int32_t prevWordStart(TextDoc* d, int32_t from) {
  docSetPos(d, from);
  int c;
  while ((c = docGetPrevChar(d)) >= 0 && !wordChar(d, c)) {
  }
  if (c < 0) return 0;
  while ((c = docGetPrevChar(d)) >= 0 && wordChar(d, c)) {
  }
  if (c >= 0) docGetChar(d);  // back over the separator read last
  return docPos(d);
}

int deleteRange(EditWindow* w, int32_t from, int32_t to) {
  // An empty range is refused before the guard, so a word delete with nothing to remove never
  // tries to lock the file. The offsets predate the guard, which is sound because it answers false
  // after a reload.
  if (to <= from || !edwEditGuard(w)) return -1;
  TextDoc* d = w->document;
  gotoOffset(w, from, 0);
  const int answer = docDeleteText(d, to - from) < 0 ? -1 : 0;
  edwGotoPos(w, edwLine(d), edwColumn(d), 3, 0);
  return answer;
}

// The current line as a lines block, for copy and cut without a block.
void markCurrentLine(TextDoc* d) { docBeginBlock(d, kBlockLines); }

// The block's start: its first line and, for a lines block, the cursor's
// column; a stream or column block's first column.
void blockStart(const TextDoc* d, int32_t* line, int32_t* column) {
  const int32_t* c = d->blockCorners;
  *line = c[0];
  if (d->blockMode == kBlockLines)
    *column = edwColumn(d);
  else if (d->blockMode == kBlockColumns)
    *column = c[1] < c[3] ? c[1] : c[3];
  else
    *column = c[1];
}

int copyBlock(TextDoc* d) {
  const bool columns = d->blockMode == kBlockColumns;
  if (edwSystemClipboard) return columns ? docCopyColumnsToClipboard(d) : docCopyToClipboard(d);
  return docCopyToScrap(d);
}

}  // namespace

// Answers false when the line does not exist. The end offset excludes the line end, and the read
// position is left there.
bool edwLineBounds(EditWindow* w, int32_t line, int32_t* start, int32_t* end) {
  TextDoc* d = w->document;
  int32_t next = INT32_MAX;
  if (memoryText(w)) {
    // A line of the wrapped view ends where the next begins.
    if (docWrappedLineToOffset(d, line, start, w->width) != line) return false;
    // If row 1 starts at offset 4, row 0 ends at 4 though no line end stands there. The last row
    // has no successor, so only a line end or the end of the text stops the scan.
    if (docWrappedLineToOffset(d, line + 1, &next, w->width) != line + 1) next = INT32_MAX;
  } else if (docLineToOffsetR(d, line, start) != line) {
    return false;
  }
  docSetPos(d, *start);
  for (int b; docPos(d) < next && (b = docPeek(d)) >= 0 && b != '\r' && b != '\n';) docGetChar(d);
  *end = docPos(d);
  return true;
}

// Moves only the document's cursor; callers follow with edwGotoPos once the text is settled, to
// bring the view along.
void edwPlace(EditWindow* w, int32_t line, int32_t column) {
  if (memoryText(w))
    docGotoWrapped(w->document, line, column, w->width);
  else
    docGoto(w->document, line, column);
}

void edwOffsetPos(EditWindow* w, int32_t offset, int32_t* line, int32_t* column) {
  TextDoc* d = w->document;
  if (memoryText(w)) {
    docWrappedPosOf(d, 0, 0, offset, line, column, w->width);
    return;
  }
  int32_t start = 0;
  *line = docOffsetToLine(d, offset, &start);
  *column = docColumnAt(d, start, offset);
}

// Must pass before any change to the text. False may also mean the file was just read again, so
// the caller has to give up and forget offsets it took earlier.
bool edwEditGuard(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || (d->flags & kDocReadOnly)) return false;
  if (d->flags & kDocMemory) return true;
  // Saved as line and column, since a reload can replace the text under the cursor.
  const int32_t line = edwLine(d), column = edwColumn(d);
  int reloaded = 0;
  const int answer = docLockForEdit(d, &reloaded);
  if (reloaded) {
    edwPlace(w, line, column);
    if (d->ownFd >= 0) {
      ::close(d->ownFd);
      d->ownFd = -1;
    }
    // The new text is on screen before the owner hears of the change. The edit is still refused,
    // because it was meant for the old text.
    edwRedraw(w);
    edwGotoPos(w, line, column, 0, 0);
    w->notify(w, kEdwNoteChangedOnDisk, d->fileName.c_str());
    return false;
  }
  if (answer != 0) {
    w->notify(w, kEdwNoteNotWritable, d->fileName.c_str());
    return false;
  }
  return true;
}

// A marked block is replaced by the text. Length 0 is accepted and still deletes the block.
int edwInsertTextN(EditWindow* w, const char* text, int32_t length) {
  if (!w->document || !text || length < 0 || !edwEditGuard(w)) return -1;
  TextDoc* d = w->document;
  int answer = 0;
  {
    // Deleting the block and inserting the text undo together; if the delete fails, nothing is
    // inserted.
    UndoStep step(d);
    if (d->blockMode && docDeleteBlock(d) != 0) return -1;
    answer = docInsertText(d, text, length);
  }
  edwGotoPos(w, edwLine(d), edwColumn(d), 3, 0);
  return answer;
}

int edwDeleteChars(EditWindow* w, int32_t count) {
  if (!w->document || count <= 0 || !edwEditGuard(w)) return -1;
  TextDoc* d = w->document;
  const int answer = docDeleteText(d, count) < 0 ? -1 : 0;
  edwGotoPos(w, edwLine(d), edwColumn(d), 0, 0);
  return answer;
}

void edwMarkBlock(EditWindow* w, int kind, bool persistent) {
  TextDoc* d = w->document;
  if (!d) return;
  // Asking for the same kind again with persistent set turns the block off. Any other request on
  // an existing block changes its kind and keeps its corners; without a block, one begins at the
  // cursor.
  if (d->blockMode == kind && persistent) {
    d->blockMode = kBlockNone;
  } else if (d->blockMode != kBlockNone) {
    d->blockMode = static_cast<uint8_t>(kind);
    d->marking = persistent ? 1 : 0;
  } else {
    docBeginBlock(d, kind);
    d->marking = persistent ? 1 : 0;
  }
  edwRedraw(w);
}

int edwUndo(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d) return -1;
  // Checked before the guard, so an undo with nothing to do does not lock the file.
  if (!d->journal || docLength(d->journal) == 0) {
    w->notify(w, kEdwNoteNothingToUndo, nullptr);
    return -1;
  }
  if (!edwEditGuard(w)) return -1;
  if (docUndo(d) != 0) {
    edwRedraw(w);
    w->notify(w, kEdwNoteNothingToUndo, nullptr);
    return -1;
  }
  edwRedraw(w);
  edwGotoPos(w, edwLine(d), edwColumn(d), 0, 3);
  w->notify(w, kEdwNoteUndone, nullptr);
  return 0;
}

int edwCopy(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || (memoryText(w) && !d->blockMode)) return -1;
  // Must be read before markCurrentLine, which sets blockMode. It later selects the notification
  // and tells a temporary line block from the user's own.
  const bool line = !d->blockMode;
  if (line) markCurrentLine(d);
  if (copyBlock(d) != 0) {
    // Only the temporary line block is dropped on failure; a block the user marked stays for
    // another try.
    if (line) d->blockMode = kBlockNone;
    return -1;
  }
  d->blockMode = kBlockNone;
  edwRedraw(w);
  w->notify(w, line ? kEdwNoteLineCopied : kEdwNoteBlockCopied, nullptr);
  return 0;
}

int edwCut(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || (memoryText(w) && !d->blockMode) || !edwEditGuard(w)) return -1;
  const bool line = !d->blockMode;
  int answer = 0;
  int32_t atLine = 0, atColumn = 0;
  {
    UndoStep step(d);
    if (line) markCurrentLine(d);
    // Taken while the block and cursor are still in place; the cursor returns here after the
    // delete.
    blockStart(d, &atLine, &atColumn);
    // The block leaves the text only once it is safe in the scrap; a
    // delete refused (too large) keeps both and announces nothing.
    answer = copyBlock(d);
    if (answer == 0) answer = docDeleteBlock(d);
    if (answer != 0 && line) d->blockMode = kBlockNone;
  }
  edwRedraw(w);
  if (answer != 0) return -1;
  edwGotoPos(w, atLine, atColumn, 0, 0);
  w->notify(w, line ? kEdwNoteLineCut : kEdwNoteBlockCut, nullptr);
  return 0;
}

int edwPaste(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || !edwEditGuard(w)) return -1;
  int answer = 0;
  {
    UndoStep step(d);
    // Pasting over a block replaces it, in the same undo step.
    if (d->blockMode && docDeleteBlock(d) != 0) return -1;
    if (edwSystemClipboard) {
      int lines = 0;
      answer = docPasteFromClipboard(d, &lines);
    } else if (docScrapMode() == kBlockLines) {
      // Whole lines go in at column 0 so that they do not split the current line. With the cursor
      // at column 7, the paste happens at 0 and the cursor then returns to column 7 of the line it
      // ended on.
      const int32_t column = edwColumn(d);
      edwPlace(w, edwLine(d), 0);
      answer = docPasteScrap(d);
      edwPlace(w, edwLine(d), column);
    } else {
      answer = docPasteScrap(d);
    }
  }
  // Redrawn even when the paste failed, since the marked block may already be gone.
  edwRedraw(w);
  edwGotoPos(w, edwLine(d), edwColumn(d), 3, 0);
  if (answer != 0) return -1;
  w->notify(w, kEdwNoteBlockPasted, nullptr);
  return 0;
}

int edwDeleteBlock(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || !d->blockMode) return -1;
  const int32_t* c = d->blockCorners;
  // With both corners on one line and the cursor left of the first, nothing is deleted. For a
  // first corner at column 5 and the cursor at 3, the mark goes, the cursor moves to 5 and the
  // answer is 0, all without locking the file.
  if (d->blockMode != kBlockBytes && c[0] == c[2] && edwColumn(d) < c[1]) {
    d->blockMode = kBlockNone;
    edwGotoPos(w, c[0], c[1], 0, 0);
    edwRedraw(w);
    return 0;
  }
  if (!edwEditGuard(w)) return -1;
  int32_t atLine = 0, atColumn = 0;
  blockStart(d, &atLine, &atColumn);
  int answer = 0;
  {
    UndoStep step(d);
    answer = docDeleteBlock(d);
  }
  edwRedraw(w);
  if (answer != 0) return -1;  // over 32,000 bytes: the block stays
  edwGotoPos(w, atLine, atColumn, 0, 0);
  w->notify(w, kEdwNoteBlockDeleted, nullptr);
  return 0;
}

int edwDeleteLine(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || !edwEditGuard(w)) return -1;
  const int32_t line = edwLine(d), column = edwColumn(d);
  int32_t start = 0, end = 0;
  if (!edwLineBounds(w, line, &start, &end)) return -1;
  docSetPos(d, end);
  docSkipLineEnd(d);  // the line end goes with it
  const int32_t next = docPos(d);
  // An empty last line has neither text nor line end to remove. For "ab\n", start is 0 and next is
  // 3, so three bytes go.
  if (next <= start) return -1;
  {
    UndoStep step(d);
    edwPlace(w, line, 0);
    docDeleteText(d, next - start);
    // Restores the column inside the step; it may lie past the end of the line that moved up.
    edwPlace(w, line, column);
  }
  edwRedraw(w);
  edwGotoPos(w, line, column, 0, 0);
  return 0;
}

void edwWordLeft(EditWindow* w) {
  TextDoc* d = w->document;
  // Below the last line the cursor has no offset in the text to scan from.
  if (!d || d->virtualLines) return;
  gotoOffset(w, prevWordStart(d, d->cursorOffset), 0);
}

void edwWordRight(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || d->virtualLines) return;
  gotoOffset(w, nextWordStart(d, d->cursorOffset), 0);
}

int edwDeleteWordLeft(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || d->virtualLines) return -1;
  // The word scans move the read position, not the cursor, so this offset stays valid as the other
  // end of the range.
  const int32_t at = d->cursorOffset;
  return deleteRange(w, prevWordStart(d, at), at);
}

int edwDeleteWordRight(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || d->virtualLines) return -1;
  const int32_t at = d->cursorOffset;
  return deleteRange(w, at, nextWordStart(d, at));
}

// The word under the cursor: [start, end) offsets.
static bool wordAt(TextDoc* d, int32_t* start, int32_t* end) {
  if (d->virtualLines) return false;
  int32_t at = d->cursorOffset;
  docSetPos(d, at);
  // Off a word, the previous one is taken: in "ab  cd", a cursor at 3 yields "ab", offsets 0 to 2.
  if (!wordChar(d, docPeek(d))) at = prevWordStart(d, at);
  docSetPos(d, at);
  while (docPos(d) > 0) {
    const int c = docGetPrevChar(d);
    if (!wordChar(d, c)) {
      docGetChar(d);
      break;
    }
  }
  *start = docPos(d);
  while (wordChar(d, docPeek(d))) docGetChar(d);
  *end = docPos(d);
  // Empty when only separators precede the cursor, as prevWordStart then answers 0.
  return *end > *start;
}

// Cuts a long word to size - 1 bytes and ends it with a NUL: size 4 turns "hello" into "hel". The
// buffer is an empty string when there is no word.
int32_t edwWordAtCursor(EditWindow* w, char* buffer, int32_t size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = 0;
  TextDoc* d = w->document;
  int32_t start = 0, end = 0;
  if (!d || !wordAt(d, &start, &end)) return 0;
  const int32_t n = end - start < size - 1 ? end - start : size - 1;
  const int32_t got = docReadText(d, start, buffer, n);
  buffer[got > 0 ? got : 0] = 0;
  return got > 0 ? got : 0;
}

void edwMarkWord(EditWindow* w) {
  TextDoc* d = w->document;
  int32_t start = 0, end = 0;
  if (!d || !wordAt(d, &start, &end)) return;
  // The old block is dropped first; the new one begins at the word's start and the cursor then
  // moves to its end.
  d->blockMode = kBlockNone;
  gotoOffset(w, start, 0);
  docBeginBlock(d, kBlockStream);
  d->marking = 0;
  gotoOffset(w, end, 0);
  edwRedraw(w);
}

bool edwPrepareSearch(EditWindow* w, bool replacement) {
  TextDoc* d = w->document;
  DocSearch* s = docLastSearch();
  if (!d || !s->entered[0]) return false;
  // Works from the text as entered each time, so repeated searches never convert an already
  // converted pattern, and a document with another code page gets its own conversion.
  std::snprintf(s->pattern, sizeof s->pattern, "%s", s->entered);
  docConvertString(d->codePage, w->inputCodePage, s->pattern);
  if (replacement) {
    std::snprintf(s->replacement, sizeof s->replacement, "%s", s->replacementEntered);
    docConvertString(d->codePage, w->inputCodePage, s->replacement);
  }
  s->flags = 0;
  docPatternInit(s, d->codePage);
  return true;
}

int edwInsertFile(EditWindow* w, const char* name) {
  TextDoc* d = w->document;
  if (!d || !name || !*name || !edwEditGuard(w)) return -1;
  // The file is opened as a separate read-only document, so its text can be copied as a block. It
  // is freed below whether or not the insert went ahead.
  TextDoc* from = docCreate(name, 2048, 12, kDocReadOnly, 0);
  if (!from) {
    w->notify(w, kEdwNoteOpenFailed, name);
    return -1;
  }
  int answer = 0;
  {
    UndoStep step(d);
    if (d->blockMode && docDeleteBlock(d) != 0) {
      answer = -1;
    } else {
      docSetPos(from, 0);
      from->blockMode = kBlockNone;
      docGoto(from, 0, 0);
      docBeginBlock(from, kBlockBytes);
      // A bytes block is bounded by offsets in corners 4 and 5; set after docBeginBlock, they span
      // the whole file.
      from->blockCorners[4] = 0;
      from->blockCorners[5] = docLength(from);
      docCopyBlockInto(from, d);
    }
  }
  docFree(from);
  edwRedraw(w);
  edwGotoPos(w, edwLine(d), edwColumn(d), 3, 0);
  return answer;
}

int edwSaveAs(EditWindow* w, const char* name, int codePage) {
  TextDoc* d = w->document;
  if (!d || !name || !*name) return -1;
  char* full = fsFullPath(nullptr, name, 0);
  if (!full) return -1;
  const std::string path(full);
  std::free(full);
  // An existing file is replaced only if the owner answers 3; any other answer cancels before
  // anything is written.
  if (fsAccess(path.c_str(), 0) == 0 && w->notify(w, kEdwNoteAskOverwriteFile, path.c_str()) != 3)
    return -1;
  // Its own file, by the exact full path: another name is another file.
  if (path == d->fileName && !edwEditGuard(w)) return -1;
  // Kept for comparison, because saving can change the document's name and code page.
  const uint8_t oldCodePage = d->codePage;
  const SyntaxTable* oldSyntax = w->syntax;
  if (docSaveAs(d, path.c_str(), static_cast<TextEncoding>(codePage)) != 0) return -1;
  const SyntaxTable* syntax = edwSyntaxOf(d->fileName.c_str());
  if (syntax != oldSyntax || d->codePage != oldCodePage) {
    // Every window on the document takes the syntax of the new extension. The cast relies on the
    // DocWindow part being the first member of EditWindow.
    for (void* e = ringFirst(&d->windows); e; e = ringNext(&d->windows, e))
      reinterpret_cast<EditWindow*>(e)->syntax = syntax;
    edwRedrawAll(d);
  }
  return 0;
}
