// Text changed at the cursor with change records, held redraws, and the
// undo journal with its groups.
#include <cstring>
#include <string>

#include "core/codepage.h"
#include "edit/doc/docedit.h"
#include "edit/doc/docinternal.h"
#include "edit/doc/doclines.h"

namespace {

// One journal entry, read back from the journal's end as a stack. On disk order it is 11 bytes:
// the kind, the column in 2 bytes, the line in 4 and the value in 4, low byte first. The value is
// a byte count for inserted and deleted text and the redraw flag for a group end. Deleted text
// lies just before its record, so a reader must take the record first to learn how many bytes to
// step back.
struct Record {
  uint8_t kind;
  uint16_t column;
  int32_t line, value;
};

// The numbers are written into the journal as the kind byte, and docUndo treats the kinds it has
// no case for, group begin and cursor, as plain cursor moves.
enum : uint8_t {
  kInserted = 0,
  kDeleted = 1,
  kGroupBegin = 2,
  kGroupEnd = 3,
  kCursor = 4,
  kRevertMark = 5
};

// Writes at the journal's end whatever its cursor was before; without a journal nothing is
// recorded, which docUndo uses to keep its own changes out. The column must fit two bytes, so it
// is held to 0..65535: 70000 is stored as 65535 and comes back as that.
void append(TextDoc* doc, uint8_t kind, int32_t line, int32_t column, int32_t value) {
  TextDoc* j = doc->journal;
  if (!j) return;
  char r[kJournalRecord];
  const uint16_t col = static_cast<uint16_t>(column < 0 ? 0 : column > 0xFFFF ? 0xFFFF : column);
  r[0] = static_cast<char>(kind);
  r[1] = static_cast<char>(col & 0xFF);
  r[2] = static_cast<char>(col >> 8);
  for (int i = 0; i < 4; ++i) {
    r[3 + i] = static_cast<char>(static_cast<uint32_t>(line) >> (8 * i));
    r[7 + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  }
  j->cursorOffset = docLength(j);
  docInsertAtCursor(j, r, kJournalRecord);
}

// False when the journal is shorter than one record or cannot be read, which ends the loops of
// docUndo and docCancelGroup. The bytes are unsigned so that the shifts bring in no sign bits:
// column 300 is stored as 44, 1 and read as 44 | 1 << 8.
bool lastRecord(TextDoc* j, Record* out) {
  const int32_t len = docLength(j);
  if (len < kJournalRecord) return false;
  unsigned char r[kJournalRecord];
  if (docReadAt(j, len - kJournalRecord, reinterpret_cast<char*>(r), kJournalRecord) !=
      kJournalRecord)
    return false;
  out->kind = r[0];
  out->column = static_cast<uint16_t>(r[1] | r[2] << 8);
  uint32_t line = 0, value = 0;
  for (int i = 0; i < 4; ++i) {
    line |= uint32_t{r[3 + i]} << (8 * i);
    value |= uint32_t{r[7 + i]} << (8 * i);
  }
  out->line = static_cast<int32_t>(line);
  out->value = static_cast<int32_t>(value);
  return true;
}

// Removes the last n bytes of the journal.
void dropTail(TextDoc* j, int32_t n) {
  // A count beyond the journal's length empties it. The cursor is left at the new end.
  const int32_t len = docLength(j);
  if (n > len) n = len;
  j->cursorOffset = len - n;
  docSetPos(j, j->cursorOffset);
  int32_t gone = 0;
  docDeleteAtCursor(j, n, &gone);
  j->cursorOffset = docLength(j);
}

bool isEnd(char b) { return b == '\r' || b == '\n'; }

// Ends a group, notifies, and answers.
void finishChange(TextDoc* doc, DocChange* change, bool group) {
  // The group is closed first, because docNotifyChange clears the kDocLinesChange flag that tells
  // docGroupEnd whether a full redraw is due.
  if (group) docGroupEnd(doc, doc->flags & kDocLinesChange);
  docNotifyChange(doc, change);
}

// A line number following a change.
void follow(const DocChange& c, int32_t* line) {
  if (c.byteDelta < 0 || c.lineDelta < 0) {
    const int32_t gone = c.lineDelta < 0 ? -c.lineDelta : c.lineDelta;
    if (*line >= c.endLine)
      *line -= gone;
    else if (*line > c.line)
      *line = c.line;
  } else if (*line > c.line) {
    *line += c.lineDelta;
  }
}

// Deletes exactly n bytes at the cursor (a line-end pair the count cuts
// stays cut), with its change record: what an undone insertion takes away.
void deleteExactly(TextDoc* doc, int32_t n) {
  // The caller, docUndo, has already detached the journal, so this deletion leaves no record of
  // its own. A failed deletion notifies nobody.
  DocChange change{doc->cursorOffset, doc->line, 0, 0, 0, 0};
  int32_t gone = 0;
  const int32_t lines = docDeleteBytes(doc, n, false, &gone);
  if (lines < 0) return;
  change.byteDelta = -gone;
  change.lineDelta = -lines;
  doc->flags |= lines > 0 ? kDocLinesChange : kDocLineChange;
  docNotifyChange(doc, &change);
}

// After a revert the text is the file's: the view starts again at the top.
void resetView(TextDoc* doc) {
  doc->windowStart = 0;
  // An empty window makes the next read fetch from the reverted text instead of old bytes. A
  // negative lineStart means not known, as docPadVirtual tests it.
  doc->windowCursor = doc->windowEnd = doc->windowBuffer;
  doc->cursorOffset = doc->line = doc->column = 0;
  doc->virtualLines = doc->virtualColumns = 0;
  doc->lineStart = doc->lineCount = -1;
}

}  // namespace

void docNotifyChange(TextDoc* doc, DocChange* change) {
  // The ends must be set before anything follows the change, since follow compares line numbers
  // with endLine. Callers therefore fill in just the start and the two deltas.
  change->endLine = change->line + (change->lineDelta < 0 ? -change->lineDelta : change->lineDelta);
  change->endOffset =
      change->offset + (change->byteDelta < 0 ? -change->byteDelta : change->byteDelta);
  follow(*change, &doc->savedLine);
  follow(*change, &doc->blockCorners[0]);
  follow(*change, &doc->blockCorners[2]);
  // Read before the flags are cleared below. While redraws are held a window still gets the change
  // record, so that its own positions stay right, and the drawing waits for docUnhold.
  const bool full = doc->flags & kDocLinesChange;
  for (void* w = ringFirst(&doc->windows); w; w = ringNext(&doc->windows, w)) {
    auto* window = static_cast<DocWindow*>(w);
    if (window->changed) window->changed(window, change);
    if (window->redraw && doc->holdCount == 0) window->redraw(window, full);
  }
  doc->flags &= ~(kDocLineChange | kDocLinesChange);
  if (doc->notify) doc->notify(doc, kDocChanged, change);
}

void docHold(TextDoc* doc) { ++doc->holdCount; }

// A request for a full redraw made at an inner level is remembered in fullRedraw until the
// outermost release, which then draws the windows once and clears it.
void docUnhold(TextDoc* doc, bool full) {
  if (full) doc->fullRedraw = 1;
  if (doc->holdCount > 0) --doc->holdCount;
  if (doc->holdCount > 0) return;
  for (void* w = ringFirst(&doc->windows); w; w = ringNext(&doc->windows, w)) {
    auto* window = static_cast<DocWindow*>(w);
    if (window->redraw) window->redraw(window, doc->fullRedraw != 0);
  }
  doc->fullRedraw = 0;
}

void docPadVirtual(TextDoc* doc, DocChange* change) {
  if (doc->virtualLines > 0) {
    const int32_t line = doc->line + doc->virtualLines;
    const int32_t column = doc->column + doc->virtualColumns;
    // The end of the last line: before a lone line-end byte that closes the
    // text.
    int32_t at = doc->lineStart >= 0 ? doc->lineStart : docLineStart(doc, doc->cursorOffset);
    docSetPos(doc, at);
    for (int b; (b = docPeek(doc)) >= 0 && b != '\r' && b != '\n';) ++doc->windowCursor;
    at = docPos(doc);
    doc->column = docColumnAt(doc, doc->lineStart >= 0 ? doc->lineStart : at, at);
    doc->cursorOffset = at;
    const std::string one = (doc->flags & kDocLfEnds) ? "\n" : "\r\n";
    std::string ends;
    for (int32_t i = 0; i < doc->virtualLines; ++i) ends += one;
    // The target was worked out above, so the virtual part can be cleared before the insertion;
    // docGoto then leaves in virtualColumns what the new line lacks, and the step below fills it.
    doc->virtualLines = doc->virtualColumns = 0;
    const int32_t lines = docInsertAtCursor(doc, ends.data(), static_cast<int32_t>(ends.size()));
    if (lines >= 0) {
      change->byteDelta += static_cast<int32_t>(ends.size());
      change->lineDelta += lines;
    }
    doc->flags |= kDocLinesChange;
    const uint8_t mode = doc->blockMode;
    doc->blockMode = 0;
    docGoto(doc, line, column);
    doc->blockMode = mode;
  }
  if (doc->virtualColumns > 0) {
    const std::string blanks(static_cast<size_t>(doc->virtualColumns), ' ');
    doc->virtualColumns = 0;
    if (docInsertAtCursor(doc, blanks.data(), static_cast<int32_t>(blanks.size())) >= 0)
      change->byteDelta += static_cast<int32_t>(blanks.size());
  }
}

// Answers 0, or -1 when the insertion fails. Typing one byte 4 columns past a line's end inserts 4
// blanks and the byte, reported as a byteDelta of 5; the group makes one undo take back both.
int docInsertText(TextDoc* doc, const char* bytes, int32_t n) {
  if (n <= 0) return 0;
  DocChange change{doc->cursorOffset, doc->line + doc->virtualLines, 0, 0, 0, 0};
  const bool group = doc->virtualLines || doc->virtualColumns;
  if (group) docGroupBegin(doc, doc->line + doc->virtualLines, doc->column + doc->virtualColumns);
  // A line end typed beyond the end of a line adds no blanks before it.
  if (isEnd(bytes[0]) && doc->virtualColumns && !doc->virtualLines)
    doc->virtualColumns = 0;
  else
    docPadVirtual(doc, &change);
  const int32_t lines = docInsertAtCursor(doc, bytes, n);
  // Padding may already be in the text, so the group is closed and the change reported even on
  // failure.
  if (lines < 0) {
    finishChange(doc, &change, group);
    return -1;
  }
  change.byteDelta += n;
  change.lineDelta += lines;
  doc->flags |= lines > 0 || (doc->flags & kDocMemory) ? kDocLinesChange : kDocLineChange;
  finishChange(doc, &change, group);
  return 0;
}

// Answers the number of line ends deleted, -1 on failure, and 0 below the last line, where there
// is nothing to delete. Beyond a line's end the blanks are made real first, so the following text
// joins at the cursor's column.
int32_t docDeleteText(TextDoc* doc, int32_t n) {
  if (doc->virtualLines || n <= 0) return 0;
  DocChange change{doc->cursorOffset, doc->line, 0, 0, 0, 0};
  const bool group = doc->virtualColumns > 0;
  if (group) {
    docGroupBegin(doc, doc->line, doc->column + doc->virtualColumns);
    docPadVirtual(doc, &change);
    change.offset = doc->cursorOffset;
  }
  int32_t gone = 0;
  const int32_t lines = docDeleteAtCursor(doc, n, &gone);
  if (lines < 0) {
    finishChange(doc, &change, group);
    return -1;
  }
  change.byteDelta = -gone;
  change.lineDelta = -lines;
  doc->flags |= lines > 0 || (doc->flags & kDocMemory) ? kDocLinesChange : kDocLineChange;
  finishChange(doc, &change, group);
  return lines;
}

// Drops the old history with its journal. On failure doc->journal is null, so editing goes on
// without undo records. The mark, when asked for, is the bottom entry: an undo that reaches it
// reverts the document.
TextDoc* docNewJournal(TextDoc* doc, bool withMark) {
  if (doc->journal) docFree(doc->journal);
  doc->journal = docCreate(nullptr, 2048, 2048, kDocNoFile | kDocJournal, 0);
  if (!doc->journal) return nullptr;
  doc->journal->codePage = doc->codePage;
  doc->groupDepth = 0;
  if (withMark) docJournalMark(doc);
  return doc->journal;
}

void docJournalMark(TextDoc* doc) { append(doc, kRevertMark, 0, 0, 0); }

void docJournalInsert(TextDoc* doc, int32_t line, int32_t column, int32_t n) {
  append(doc, kInserted, line, column, n);
}

void docJournalDeleted(TextDoc* doc, int32_t line, int32_t column, const char* bytes, int32_t n) {
  TextDoc* j = doc->journal;
  if (!j || n <= 0) return;
  // Text first, record second. When the text cannot be stored no record is written, so a record
  // does not claim bytes that are not there.
  j->cursorOffset = docLength(j);
  if (docInsertAtCursor(j, bytes, n) < 0) return;
  append(doc, kDeleted, line, column, n);
}

// Must be called before the deletion, as it reads the doomed bytes from the document at the
// cursor. The record carries the count really read, which may be less than n.
void docJournalDelete(TextDoc* doc, int32_t line, int32_t column, int32_t n) {
  if (!doc->journal || n <= 0) return;
  std::string text(static_cast<size_t>(n), '\0');
  const int32_t got = docReadText(doc, doc->cursorOffset, text.data(), n);
  if (got > 0) docJournalDeleted(doc, line, column, text.data(), got);
}

// Groups nest by count and just the outermost writes records, so inner groups join its undo step.
// The line and column are where docUndo puts the cursor when the group is undone. Each begin also
// holds redraws and needs a matching docGroupEnd.
void docGroupBegin(TextDoc* doc, int32_t line, int32_t column) {
  docHold(doc);
  if (doc->groupDepth++ == 0) append(doc, kGroupBegin, line, column, 0);
}

void docGroupEnd(TextDoc* doc, bool full) {
  docUnhold(doc, full);
  if (doc->groupDepth > 0 && --doc->groupDepth == 0) append(doc, kGroupEnd, 0, 0, full ? 1 : 0);
}

void docJournalPos(TextDoc* doc, int32_t line, int32_t column) {
  append(doc, kCursor, line, column, 0);
}

// Takes back one step: a lone record, or everything from a group end back to its begin. After
// typing past a line's end the journal holds begin, blanks, text, end; the end sets depth to 1 and
// holds redraws, text and blanks are deleted, and the begin restores the cursor and releases the
// hold. Answers -1 when there is nothing to undo, and also after a revert.
int docUndo(TextDoc* doc) {
  TextDoc* j = doc->journal;
  Record r;
  if (!j || !lastRecord(j, &r)) return -1;
  int32_t depth = 0;
  int32_t full = 0;
  while (lastRecord(j, &r)) {
    switch (r.kind) {
      case kInserted:
        docGoto(doc, r.line, r.column);
        // With the journal detached, the undoing edit is not recorded as a new change; it must be
        // put back before the record is dropped.
        doc->journal = nullptr;
        deleteExactly(doc, r.value);
        doc->journal = j;
        dropTail(j, kJournalRecord);
        break;
      case kDeleted: {
        // The bytes go back as they were taken, line ends and all.
        const int32_t len = docLength(j);
        // The count is limited to the bytes that lie before the record, so a wrong value cannot
        // read from before the journal's start.
        const int32_t n = r.value < len - kJournalRecord ? r.value : len - kJournalRecord;
        std::string text(static_cast<size_t>(n), '\0');
        docReadAt(j, len - kJournalRecord - n, text.data(), n);
        docGoto(doc, r.line, r.column);
        doc->journal = nullptr;
        docInsertText(doc, text.data(), n);
        doc->journal = j;
        docGoto(doc, r.line, r.column);
        dropTail(j, n + kJournalRecord);
        break;
      }
      case kGroupEnd:
        if (full == 0) full = r.value;
        dropTail(j, kJournalRecord);
        if (depth++ == 0) docHold(doc);
        break;
      // The revert makes the older records meaningless, so a new journal with its own mark takes
      // their place.
      case kRevertMark:
        docRevert(doc);
        resetView(doc);
        docNewJournal(doc, true);
        return -1;
      default:  // group begin, cursor position
        docGoto(doc, r.line, r.column);
        dropTail(j, kJournalRecord);
        if (r.kind == kGroupBegin && depth == 1) {
          docUnhold(doc, full != 0);
          return 0;
        }
        if (r.kind == kGroupBegin && depth > 1) --depth;
        break;
    }
    if (depth == 0) return 0;
  }
  // The journal ran out inside a group: the hold taken at the group's end is still released.
  if (depth > 0) docUnhold(doc, full != 0);
  return 0;
}

// Forgets the open group's records, back through its begin, so it cannot be undone. The document's
// text is not touched. A deleted record goes together with the bytes stored before it.
int docCancelGroup(TextDoc* doc) {
  TextDoc* j = doc->journal;
  Record r;
  if (doc->groupDepth <= 0 || !j || !lastRecord(j, &r)) return -1;
  doc->groupDepth = 0;
  while (lastRecord(j, &r)) {
    const int32_t text = r.kind == kDeleted ? r.value : 0;
    dropTail(j, text + kJournalRecord);
    if (r.kind == kGroupBegin) break;
  }
  return 0;
}

void docConvertString(uint32_t target, uint32_t source, char* text) {
  docConvertBytes(target, source, text, static_cast<int32_t>(std::strlen(text)));
}

// Converts in place at the same length, n bytes in and n bytes out; the source is copied first
// because the output overwrites it.
void docConvertBytes(uint32_t target, uint32_t source, char* bytes, int32_t n) {
  if (target == source || n <= 0) return;
  std::string in(bytes, static_cast<size_t>(n));
  cpConvert(target, bytes, n, source, in.data(), n);
}
