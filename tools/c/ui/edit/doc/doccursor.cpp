// The cursor: going to a line and column, columns with tabs and hidden
// comments, indentation, edits at the cursor and lines read for display.
#include <cstring>
#include <string>

#include "edit/doc/docedit.h"
#include "edit/doc/docinternal.h"
#include "edit/doc/doclines.h"

namespace {

constexpr int CR = '\r', LF = '\n', TAB = '\t';

bool isEnd(int b) { return b == CR || b == LF; }
bool hiding(const TextDoc* doc) { return doc->flags & kDocHideComments; }
bool memoryDoc(const TextDoc* doc) { return doc->flags & kDocMemory; }

// The length of a hidden comment at the start of bytes held in memory: up
// to the first "-->" or the end of the bytes; 0 when none starts there.
int32_t commentInMemory(const char* p, int32_t n) {
  if (n < 4 || std::memcmp(p, "<!--", 4) != 0) return 0;
  // The search starts behind the opening four bytes, so the dashes of the opener cannot serve as
  // the close: "<!-->" counts as an unclosed comment of 5 bytes.
  for (int32_t i = 4; i + 3 <= n; ++i)
    if (std::memcmp(p + i, "-->", 3) == 0) return i + 3;
  return n;
}

bool blank(int b) { return b == ' ' || b == TAB; }

// Line ends in bytes, each pair counted once.
int32_t foldedEnds(const std::string& s) {
  int32_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!isEnd(s[i])) continue;
    ++n;
    // Only two different bytes make a pair: CR LF and LF CR count once, LF LF twice, and CR CR LF
    // gives 2.
    if (i + 1 < s.size() && isEnd(s[i + 1]) && s[i + 1] != s[i]) ++i;
  }
  return n;
}

// The run of line-end bytes just before (or from) an offset: how a change
// there pairs with its neighbours.
std::string endRun(TextDoc* doc, int32_t offset, bool before) {
  // At most 16 bytes on either side are looked at, and a read cut short by the text's end shortens
  // the run.
  constexpr int32_t kLook = 16;
  const int32_t from = before ? (offset > kLook ? offset - kLook : 0) : offset;
  std::string bytes(static_cast<size_t>(before ? offset - from : kLook), '\0');
  const int32_t got =
      bytes.empty() ? 0 : docReadText(doc, from, bytes.data(), static_cast<int32_t>(bytes.size()));
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  size_t keep = 0;
  if (before) {
    while (keep < bytes.size() && isEnd(bytes[bytes.size() - 1 - keep])) ++keep;
    return bytes.substr(bytes.size() - keep);
  }
  while (keep < bytes.size() && isEnd(bytes[keep])) ++keep;
  return bytes.substr(0, keep);
}

// The lines a text adds between two neighbouring runs of line ends.
int32_t linesBetween(const std::string& left, const std::string& text, const std::string& right) {
  // Counting both sides as whole runs catches pairs that are joined or split. LF put after a lone
  // CR adds 1 - 1 = 0 lines; "x" put between CR and LF turns one pair into two ends and adds 2 - 1
  // = 1.
  return foldedEnds(left + text + right) - foldedEnds(left + right);
}

}  // namespace

// The next tab stop strictly after the column: with a step of 8, columns 0 and 7 give 8 and column
// 8 gives 16. A step of zero or less counts as 1, which avoids a division by zero.
int32_t docTabStop(int32_t column) {
  const int32_t step = docTabStep > 0 ? docTabStep : 1;
  return (column / step + 1) * step;
}

// Expects c to be the byte at the reading position, not yet consumed. Answers the comment's length
// with the position behind it, or 0 with the position where it was. The bytes also go to copy if
// given, which has no size check here, so the caller must leave room for them.
int32_t docSkipComment(TextDoc* doc, int c, char* copy) {
  if (c != '<' || !hiding(doc)) return 0;
  const int32_t start = docPos(doc);
  char head[4];
  if (docReadBytes(doc, head, 4) != 4 || std::memcmp(head, "<!--", 4) != 0) {
    docSetPos(doc, start);
    return 0;
  }
  if (copy) std::memcpy(copy, head, 4);
  int32_t n = 4;
  // A comment without a close ends before the line end, so hiding never swallows the line break
  // that the callers look for.
  for (int b; (b = docPeek(doc)) >= 0 && !isEnd(b);) {
    ++doc->windowCursor;
    if (copy) copy[n] = static_cast<char>(b);
    ++n;
    if (b != '-') continue;
    const int32_t at = docPos(doc);
    char tail[2];
    if (docReadBytes(doc, tail, 2) == 2 && tail[0] == '-' && tail[1] == '>') {
      if (copy) std::memcpy(copy + n, tail, 2);
      return n + 2;
    }
    // The two bytes looked at are given back, so that each dash gets its own try: in "--->" the
    // first dash fails and the second one matches.
    docSetPos(doc, at);
  }
  return n;
}

// Walks from the line's start and leaves the reading position where it stopped. An offset past the
// line's end gives the line's full width, and one inside a hidden comment gives the column where
// the comment stands.
int32_t docColumnAt(TextDoc* doc, int32_t lineStart, int32_t offset) {
  docSetPos(doc, lineStart);
  int32_t col = 0;
  while (docPos(doc) < offset) {
    const int b = docPeek(doc);
    if (b < 0 || isEnd(b)) break;
    if (b == '<' && docSkipComment(doc, b, nullptr) > 0) continue;
    ++doc->windowCursor;
    col = b == TAB ? docTabStop(col) : col + 1;
  }
  return col;
}

int32_t docAdvanceColumns(TextDoc* doc, int32_t column, int32_t* offset) {
  if (column > docMaxLine) column = docMaxLine;
  docSetPos(doc, *offset);
  int32_t col = 0;
  while (col < column) {
    const int b = docPeek(doc);
    if (b < 0 || isEnd(b)) break;
    if (b == '<' && docSkipComment(doc, b, nullptr) > 0) continue;
    const int32_t next = b == TAB ? docTabStop(col) : col + 1;
    // A tab that would pass the wanted column is not entered. With a step of 8, column 5 on a line
    // that starts with a tab gives column 0 with the offset still before the tab; docGoto then
    // keeps the other 5 as virtual columns.
    if (next > column) break;
    ++doc->windowCursor;
    col = next;
  }
  *offset = docPos(doc);
  return col;
}

int32_t docAdvanceColumnsWrapped(TextDoc* doc, int32_t column, int32_t* offset, int width) {
  docSetPos(doc, *offset);
  int32_t length = 0, reached = 0;
  // The row is read once just to learn its width and where the next row starts; this overwrites
  // docLineBuf. Column and offset are then held within the row, so the cursor cannot slip into the
  // next one.
  docReadWrapped(doc, 0, width, &reached, &length);
  const int32_t end = docPos(doc);
  if (column > reached) column = reached;
  const int32_t col = docAdvanceColumns(doc, column, offset);
  if (*offset > end) *offset = end;
  return col;
}

// Moves the cursor to a place that need not exist in the text. What the text cannot supply is kept
// in virtualLines and virtualColumns, so real plus virtual gives the place asked for. On failure
// the cursor keeps its old place.
int docGoto(TextDoc* doc, int32_t line, int32_t column) {
  if (line < 0) line = 0;
  if (column < 0) column = 0;
  if (column > docMaxLine) column = docMaxLine;
  int32_t start = 0;
  const int32_t reached = docLineToOffsetR(doc, line, &start);
  if (reached < 0) return -1;
  doc->line = reached;
  doc->lineStart = doc->cursorOffset = start;
  doc->virtualLines = line - reached;
  if (doc->virtualLines == 0) {
    int32_t at = start;
    doc->column = docAdvanceColumns(doc, column, &at);
    doc->cursorOffset = at;
    doc->virtualColumns = column - doc->column;
  } else {
    doc->column = 0;
    // Below the text there is no line to walk, so the whole column is virtual.
    doc->virtualColumns = column;
  }
  if (doc->blockMode) docExtendBlock(doc);
  return 0;
}

// Here lines are rows of the given width. Unlike docGoto, a column past the row's text is pulled
// back to the row's end and no virtual columns remain.
int docGotoWrapped(TextDoc* doc, int32_t line, int32_t column, int width) {
  if (width < 1) width = 1;
  if (column < 0) column = 0;
  if (column > width - 1) column = width - 1;
  int32_t start = 0;
  const int32_t reached = docWrappedLineToOffset(doc, line, &start, width);
  if (reached < 0) return -1;
  doc->line = reached;
  doc->lineStart = doc->cursorOffset = start;
  // A row below the text (after the line end that closes it) is virtual,
  // as in a file's text: the next character typed pads up to it.
  doc->virtualLines = line - reached;
  doc->column = 0;
  if (doc->virtualLines == 0) {
    int32_t at = start;
    doc->column = docAdvanceColumnsWrapped(doc, column, &at, width);
    doc->cursorOffset = at;
  }
  doc->virtualColumns = 0;
  if (doc->blockMode) docExtendBlock(doc);
  return 0;
}

void docSavePos(TextDoc* doc) {
  // The virtual part is saved too, so that docRestorePos can return to a place beyond the text.
  doc->savedLine = doc->line + doc->virtualLines;
  doc->savedColumn = doc->column + doc->virtualColumns;
}

void docRestorePos(TextDoc* doc) { docGoto(doc, doc->savedLine, doc->savedColumn); }

// Reads on from the current position; column tells where that position stands, which the tab stops
// depend on. A line of blanks only answers 0, the same as a line without indentation.
int32_t docIndentOf(TextDoc* doc, int32_t column) {
  int32_t col = column;
  for (int b; (b = docPeek(doc)) >= 0;) {
    if (isEnd(b)) return 0;
    if (!blank(b)) return col;
    ++doc->windowCursor;
    col = b == TAB ? docTabStop(col) : col + 1;
  }
  return 0;
}

int32_t docIndentOfLine(TextDoc* doc, int32_t offset) {
  docLineStart(doc, offset);
  return docIndentOf(doc, 0);
}

// Answers 1 if a non-blank byte stands before the limit, and 0 if the limit, the line end or the
// text's end comes first. A tab can carry the reached column past the limit.
int docSkipBlanksTo(TextDoc* doc, int32_t column, int32_t limit, int32_t* reached) {
  int32_t col = column;
  for (int b; col < limit && (b = docPeek(doc)) >= 0 && !isEnd(b);) {
    if (!blank(b)) {
      if (reached) *reached = col;
      return 1;
    }
    ++doc->windowCursor;
    col = b == TAB ? docTabStop(col) : col + 1;
  }
  if (reached) *reached = col;
  return 0;
}

int32_t docAutoIndent(TextDoc* doc, int32_t offset) {
  // On the first line only the text before the cursor counts: with the cursor at column 2 of a
  // line indented by 4, the search goes on to the line above. The lines above are taken in full.
  int32_t limit = doc->virtualLines ? docMaxLine : doc->column + doc->virtualColumns;
  int32_t start = docLineStart(doc, offset);
  for (;;) {
    int32_t col = 0;
    if (docSkipBlanksTo(doc, 0, limit, &col)) return col;
    if (start <= 0) return 0;
    docSetPos(doc, start);
    if (!docPrevLine(doc)) return 0;
    start = docPos(doc);
    limit = docMaxLine;
  }
}

// Follows the column through bytes not yet read back from the document; column is both input and
// result and may be null. Hidden comments take no columns, but line ends inside them still count
// in the answer.
int32_t docCountInserted(TextDoc* doc, const char* bytes, int32_t n, int32_t* column) {
  int32_t col = column ? *column : 0;
  for (int32_t i = 0; i < n; ++i) {
    const char b = bytes[i];
    if (isEnd(b)) {
      col = 0;
    } else if (b == '<' && hiding(doc)) {
      const int32_t skip = commentInMemory(bytes + i, n - i);
      if (skip > 0) {
        // The loop's own step passes the comment's last byte.
        i += skip - 1;
        continue;
      }
      ++col;
    } else {
      col = b == '\t' ? docTabStop(col) : col + 1;
    }
  }
  if (column) *column = col;
  return foldedEnds(std::string(bytes, static_cast<size_t>(n)));
}

// Answers the number of lines added, or -1 when the bytes were not taken. The order matters:
// line-end runs are read before the text changes, the store takes the bytes before the window is
// patched, and the journal gets the line and column from before the insertion.
int32_t docInsertAtCursor(TextDoc* doc, const char* bytes, int32_t n) {
  if (n <= 0) return 0;
  const int32_t line = doc->line, column = doc->column;
  const bool counting = !(doc->flags & kDocJournal);
  const std::string left = counting ? endRun(doc, doc->cursorOffset, true) : std::string();
  const std::string right = counting ? endRun(doc, doc->cursorOffset, false) : std::string();
  docSetPos(doc, doc->cursorOffset);
  char* cur = doc->windowCursor;
  char* cap = doc->windowBuffer + doc->windowSize;
  if (memoryDoc(doc)) {
    // A memory document has nothing behind its window, so text that does not fit is refused before
    // a byte moves.
    if (cap - doc->windowEnd < n) return -1;
    std::memmove(cur + n, cur, static_cast<size_t>(doc->windowEnd - cur));
    std::memcpy(cur, bytes, static_cast<size_t>(n));
    doc->windowEnd += n;
  } else {
    docSeek(doc, doc->cursorOffset);
    if (docStoreInsert(doc, bytes, n) != 0) return -1;
    // The window follows: its bytes behind the cursor move up, those pushed
    // past its end drop out.
    if (cur + n < cap) {
      // With room for 10 bytes, 8 in use, the cursor at 4 and 3 inserted, the end is held at 10:
      // three of the four bytes behind the cursor move to 7 and the last drops out.
      char* end = doc->windowEnd + n < cap ? doc->windowEnd + n : cap;
      std::memmove(cur + n, cur, static_cast<size_t>(end - (cur + n)));
      std::memcpy(cur, bytes, static_cast<size_t>(n));
      doc->windowEnd = end;
    } else {
      std::memcpy(cur, bytes, static_cast<size_t>(cap - cur));
      doc->windowEnd = cap;
    }
  }
  docJournalInsert(doc, line, column, n);
  doc->cursorOffset += n;
  // A journal keeps no line or column, so only its offset advances.
  if (doc->flags & kDocJournal) return 0;
  // The inserted text may hold line ends, so the known start of the cursor's line no longer holds.
  doc->lineStart = -1;
  docCountInserted(doc, bytes, n, &doc->column);
  const int32_t lines = linesBetween(left, std::string(bytes, static_cast<size_t>(n)), right);
  doc->line += lines;
  // A negative lineCount means not counted yet and must stay so.
  if (doc->lineCount >= 0) doc->lineCount += lines;
  return lines;
}

int32_t docDeleteAtCursor(TextDoc* doc, int32_t n, int32_t* deleted) {
  return docDeleteBytes(doc, n, true, deleted);
}

int32_t docDeleteBytes(TextDoc* doc, int32_t n, bool wholePairs, int32_t* deleted) {
  if (deleted) *deleted = 0;
  if (n <= 0) return 0;
  int32_t lines = 0;
  std::string text;
  if (!(doc->flags & kDocJournal)) {
    // A pair the count cuts is taken whole; the text's end shortens it.
    docSetPos(doc, doc->cursorOffset);
    int32_t walked = 0;
    while (walked < n) {
      const int b = docPeek(doc);
      if (b < 0) break;
      ++doc->windowCursor;
      ++walked;
      // With "a", CR, LF and a count of 2, the walk ends on the CR and takes the LF as well, so 3
      // bytes go and no half pair stays behind.
      if (wholePairs && isEnd(b) && walked == n && docPeek(doc) == (b == CR ? LF : CR)) {
        ++doc->windowCursor;
        ++walked;
      }
    }
    n = walked;
    if (n == 0) return 0;
    text.resize(static_cast<size_t>(n));
    const int32_t got = docReadText(doc, doc->cursorOffset, text.data(), n);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // Lines are counted from the neighbours as well: deleting only the CR of a CR LF removes no
    // line, since the LF left behind still ends it.
    lines = linesBetween(endRun(doc, doc->cursorOffset, true), text,
                         endRun(doc, doc->cursorOffset + n, false));
    if (doc->lineCount >= 0) doc->lineCount -= lines;
  }
  docSetPos(doc, doc->cursorOffset);
  char* cur = doc->windowCursor;
  int32_t gone = n;
  if (memoryDoc(doc)) {
    if (gone > doc->windowEnd - cur) gone = static_cast<int32_t>(doc->windowEnd - cur);
  } else {
    docSeek(doc, doc->cursorOffset);
    if (docStoreDelete(doc, n, &gone) != 0) return -1;
  }
  // The deletion may reach beyond the window; only the part the window holds is closed up here.
  const int32_t inWindow =
      gone < doc->windowEnd - cur ? gone : static_cast<int32_t>(doc->windowEnd - cur);
  std::memmove(cur, cur + inWindow, static_cast<size_t>(doc->windowEnd - (cur + inWindow)));
  doc->windowEnd -= inWindow;
  // The journal takes the bytes once they are gone, so that a refused
  // deletion leaves nothing to undo.
  if (doc->journal && !text.empty())
    docJournalDeleted(doc, doc->line, doc->column, text.data(), gone);
  if (deleted) *deleted = gone;
  return lines;
}

// Reads from the current position, which must be the cursor's, since columns count from
// doc->column. The buffer gets no closing NUL; the size is in *length.
int docReadLine(TextDoc* doc, char* buffer, int32_t extra, int32_t* length) {
  int32_t len = 0;
  if (length) *length = 0;
  if (doc->virtualLines) return 0;
  const int32_t limit = doc->column + doc->virtualColumns + extra;
  int32_t col = doc->column;
  bool any = false;
  int b = -1;
  while (col < limit && len < 2 * docMaxLine && (b = docPeek(doc)) >= 0 && !isEnd(b)) {
    if (b == '<' && hiding(doc)) {
      const int32_t skip = docSkipComment(doc, b, buffer + len);
      if (skip > 0) {
        len += skip;
        any = true;
        continue;
      }
    }
    ++doc->windowCursor;
    buffer[len++] = static_cast<char>(b);
    any = true;
    col = b == TAB ? docTabStop(col) : col + 1;
  }
  if (length) *length = len;
  // Stopped by the column limit within the line: the rest of the line and its line end stay
  // unread.
  if (b >= 0 && !isEnd(b)) return 1;
  const bool more = docPeek(doc) >= 0;
  docSkipLineEnd(doc);
  // An empty line that has a line end still answers 1; only an empty rest at the text's end
  // answers 0.
  return any || more ? 1 : 0;
}

int docReadLineRaw(TextDoc* doc, char* buffer, int32_t n, int32_t* length) {
  int32_t len = 0;
  if (length) *length = 0;
  if (doc->virtualLines) return 0;
  while (len < n) {
    const int c = docGetChar(doc);
    if (c < 0) break;
    buffer[len++] = static_cast<char>(c);
  }
  if (length) *length = len;
  // An empty line answers 1 as long as text follows it, so 0 means the text is used up.
  return len > 0 || docPeek(doc) >= 0 ? 1 : 0;
}

// Reads one row from the current position and leaves the position at the next row's start. The
// part between the columns from and end goes to docLineBuf with tabs spread into blanks; column
// gets the row's full width.
int docReadWrapped(TextDoc* doc, int32_t from, int32_t end, int32_t* column, int32_t* length) {
  char* out = docLineBuf;
  int32_t col = 0, len = 0;
  int32_t blankAt = -1, blankCol = 0, blankLen = 0;
  int answer = 1;
  for (;;) {
    if (col >= end) {
      const int b = docPeek(doc);
      if (b < 0) break;  // the text ends right at the edge: one more, empty line
      if (blank(b)) {
        while (blank(docPeek(doc))) ++doc->windowCursor;
      } else if (blankAt >= 0) {
        // Breaks the row behind its last blank. With "hello world" and a width of 10, the edge
        // falls before the "d", so the row ends at column 6 and the next one starts with "world".
        // A word without a blank before it is cut at the edge.
        docSetPos(doc, blankAt);
        col = blankCol;
        len = blankLen;
      }
      break;
    }
    const int b = docPeek(doc);
    if (b < 0) {
      answer = 0;
      break;
    }
    if (isEnd(b)) {
      if (docGetChar(doc) < 0) answer = 0;
      break;
    }
    if (b == '<' && hiding(doc) && docSkipComment(doc, b, nullptr) > 0) continue;
    ++doc->windowCursor;
    const int shown = b == 0 ? ' ' : b;
    const int32_t next = b == TAB ? docTabStop(col) : col + 1;
    // A tab that starts left of the shown part gives only its visible columns: with from at 4 and
    // a step of 8, a tab at column 2 yields four blanks.
    for (; col < next; ++col)
      if (col >= from && col < end && len < 2 * docMaxLine)
        out[len++] = static_cast<char>(b == TAB ? ' ' : shown);
    if (b == ' ' || b == TAB) {
      // Noted behind the blank, so that the blank stays on this row.
      blankAt = docPos(doc);
      blankCol = col;
      blankLen = len;
    }
  }
  if (column) *column = col;
  if (length) *length = len;
  return answer;
}

// Judges only half a window from the current position: a run of docMaxLine bytes without a line
// end says no, and an empty text says yes. The position is then set to the text's start, not back
// to where it was.
int docLooksLikeText(TextDoc* doc) {
  const int32_t span = doc->windowSize / 2;
  const int32_t start = docPos(doc);
  int32_t run = 0, answer = 1;
  for (int b; docPos(doc) - start < span && (b = docPeek(doc)) >= 0;) {
    ++doc->windowCursor;
    run = isEnd(b) ? 0 : run + 1;
    if (run >= docMaxLine) {
      answer = 0;
      break;
    }
  }
  docSetPos(doc, 0);
  return answer;
}
