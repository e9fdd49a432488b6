// The window of text bytes, folded characters, lines, and line numbers
// found from the nearest anchor.
#include "edit/doc/doclines.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "edit/doc/docinternal.h"

namespace {

// Keeps a byte cursor over a document's text and finds lines from it. `docSetPos`, `docPeek` and
// `docPrevByte` move the buffered window when the cursor leaves it, and the character and line
// functions are built on them, so a position is kept as an offset and not as a pointer into the
// buffer. Line lookups choose the nearest known place, put the cursor there and walk line by line.
// A failed read looks like the text's end to a walk, so the lookups test `changedOnDisk` before
// they give an answer.
constexpr int CR = '\r', LF = '\n';
constexpr int kReloadTries = 4;

bool isEnd(int b) { return b == CR || b == LF; }
int partner(int b) { return b == CR ? LF : CR; }
bool memoryDoc(const TextDoc* doc) { return doc->flags & kDocMemory; }
int32_t windowBytes(const TextDoc* doc) {
  return static_cast<int32_t>(doc->windowEnd - doc->windowBuffer);
}

// Fills the window so that the position lies inside it; false at the end.
bool refillAt(TextDoc* doc, int32_t position, int32_t from) {
  if (memoryDoc(doc)) return false;
  if (from < 0) from = 0;
  if (docFillWindow(doc, from) < 0) return false;
  doc->windowCursor = doc->windowBuffer + (position - doc->windowStart);
  return doc->windowCursor < doc->windowEnd;
}

struct Anchor {
  int32_t line, offset;
};

// The start of the last line: the text's end, unless a lone line-end byte
// ends the text (that byte belongs to the line before).
int32_t lastLineStart(TextDoc* doc) {
  const int32_t len = docWindowLength(doc);
  if (len == 0) return 0;
  docSetPos(doc, len);
  const int last = docPrevByte(doc);
  if (!isEnd(last)) return docLineStart(doc, len);
  const int before = docPrevByte(doc);
  if (before == partner(last)) return len;
  return docLineStart(doc, len - 1);
}

int32_t cursorLineStart(TextDoc* doc) {
  // A negative `lineStart` means not known yet. It is worked out from `cursorOffset` once and
  // kept; a failed search leaves it negative, so the next call tries again.
  if (doc->lineStart < 0) {
    const int32_t at = doc->cursorOffset < 0 ? 0 : doc->cursorOffset;
    doc->lineStart = docLineStart(doc, at);
  }
  return doc->lineStart;
}

// The known place nearest to a line (or an offset): the text's start, the
// cursor's line, the counted end and each window's top line; an earlier
// candidate keeps a tie.  False when the cursor's line cannot be read.
bool nearestAnchor(TextDoc* doc, int32_t target, bool byOffset, Anchor* best, int64_t* distance) {
  const int32_t cursorStart = cursorLineStart(doc);
  if (cursorStart < 0) return false;
  *best = {0, 0};
  *distance = target;
  const auto consider = [&](int32_t line, int32_t offset) {
    const int64_t d = std::llabs(int64_t{target} - (byOffset ? offset : line));
    if (d < *distance) {
      *best = {line, offset};
      *distance = d;
    }
  };
  consider(doc->line, cursorStart);
  if (doc->lineCount >= 0) consider(doc->lineCount, lastLineStart(doc));
  for (void* w = ringFirst(&doc->windows); w; w = ringNext(&doc->windows, w)) {
    const auto* window = static_cast<DocWindow*>(w);
    if (window->topOffset >= 0) consider(window->topLine, window->topOffset);
  }
  return true;
}

}  // namespace

int32_t docReadText(TextDoc* doc, int32_t at, char* out, int32_t n) {
  if (!memoryDoc(doc)) return docReadAt(doc, at, out, n);
  const int32_t len = windowBytes(doc);
  if (at < 0 || at >= len || n <= 0) return 0;
  // With 10 bytes of text, a request for 5 at offset 8 is cut to 2.
  if (n > len - at) n = len - at;
  std::memcpy(out, doc->windowBuffer + at, static_cast<size_t>(n));
  return n;
}

int32_t docWindowLength(TextDoc* doc) { return memoryDoc(doc) ? windowBytes(doc) : docLength(doc); }

int docFillWindow(TextDoc* doc, int32_t offset) {
  if (memoryDoc(doc)) return -1;
  const int32_t n = docReadAt(doc, offset, doc->windowBuffer, doc->windowSize);
  // The window fields change only once the read has succeeded. A count below `windowSize`, also 0,
  // is normal near the text's end.
  if (n < 0) return -1;
  doc->windowStart = offset;
  doc->windowEnd = doc->windowBuffer + n;
  doc->windowCursor = doc->windowBuffer;
  return 1;
}

int docWindowAtEnd(TextDoc* doc) {
  const int32_t len = docWindowLength(doc);
  if (len <= doc->windowSize || windowBytes(doc) < doc->windowSize) return 0;
  // The extra 1 leaves the window one byte short of full, which is how the test above knows that
  // the end is already loaded. For 5000 bytes and a window of 2048 it starts at 2953 and holds
  // 2047 bytes, so a second call returns 0.
  return docFillWindow(doc, len - doc->windowSize + 1);
}

// Returns 0 when the window already covers the offset, 1 after a refill and -1 on failure. Only a
// document with storage has its offset clamped to the text; a memory document refuses one outside
// its window.
int docSetPos(TextDoc* doc, int32_t offset) {
  // The place just past the last byte counts as inside, so the text's end can be reached without a
  // refill.
  if (offset >= doc->windowStart && offset <= doc->windowStart + windowBytes(doc)) {
    doc->windowCursor = doc->windowBuffer + (offset - doc->windowStart);
    return 0;
  }
  if (memoryDoc(doc)) return -1;
  const int32_t len = docLength(doc);
  if (offset < 0) offset = 0;
  if (offset > len) offset = len;
  // The offset lands in the middle, leaving room to walk either way: offset 10000 with a window of
  // 2048 loads from 8976 and puts the cursor at 1024.
  int32_t from = offset - doc->windowSize / 2;
  if (from < 0) from = 0;
  if (docFillWindow(doc, from) < 0) return -1;
  doc->windowCursor = doc->windowBuffer + (offset - from);
  return 1;
}

int32_t docPos(TextDoc* doc) {
  return doc->windowStart + static_cast<int32_t>(doc->windowCursor - doc->windowBuffer);
}

int docPeek(TextDoc* doc) {
  if (doc->windowCursor < doc->windowEnd) return static_cast<unsigned char>(*doc->windowCursor);
  const int32_t at = docPos(doc);
  // Some bytes before the position stay loaded, so a short step back needs no new read. With a
  // window of 2048 and an overlap of 256, running out at 2048 reloads from 1792.
  if (!refillAt(doc, at, at - doc->forwardOverlap)) return -1;
  return static_cast<unsigned char>(*doc->windowCursor);
}

int32_t docReadBytes(TextDoc* doc, char* buffer, int32_t n) {
  int32_t done = 0;
  // `docPeek` refills the window between runs, so a request may be larger than the window; fewer
  // than n bytes come back at the text's end.
  while (done < n && docPeek(doc) >= 0) {
    int32_t run = static_cast<int32_t>(doc->windowEnd - doc->windowCursor);
    if (run > n - done) run = n - done;
    std::memcpy(buffer + done, doc->windowCursor, static_cast<size_t>(run));
    doc->windowCursor += run;
    done += run;
  }
  return done;
}

int docPrevByte(TextDoc* doc) {
  if (doc->windowCursor <= doc->windowBuffer) {
    const int32_t at = docPos(doc);
    if (at == 0 || memoryDoc(doc)) return -1;
    // Most of the new window lies before the position, ready for more steps back. At 1792 with a
    // window of 2048 and an overlap of 512 it loads from 256, with the cursor 1536 bytes in.
    refillAt(doc, at, at + doc->backwardOverlap - doc->windowSize);
    if (doc->windowCursor <= doc->windowBuffer) return -1;
  }
  return static_cast<unsigned char>(*--doc->windowCursor);
}

int docGetChar(TextDoc* doc) {
  const int b = docPeek(doc);
  if (b < 0) return -1;
  ++doc->windowCursor;
  if (!isEnd(b)) return b;
  const int next = docPeek(doc);
  if (next < 0) return -1;  // a lone line end closes the text
  if (next == partner(b)) ++doc->windowCursor;
  return LF;
}

int docGetPrevChar(TextDoc* doc) {
  const int b = docPrevByte(doc);
  if (b < 0 || !isEnd(b)) return b;
  const int before = docPrevByte(doc);
  // The byte before was not the other half of a pair, so it is handed back for the next call. At
  // the text's start nothing was consumed and the cursor stays.
  if (before >= 0 && before != partner(b)) ++doc->windowCursor;
  return LF;
}

void docSkipLineEnd(TextDoc* doc) {
  const int b = docPeek(doc);
  if (!isEnd(b)) return;
  ++doc->windowCursor;
  if (docPeek(doc) == partner(b)) ++doc->windowCursor;
}

int32_t docLineStart(TextDoc* doc, int32_t offset) {
  if (docSetPos(doc, offset) < 0) return -1;
  for (int b; (b = docPrevByte(doc)) >= 0;)
    if (isEnd(b)) {
      // The backward step went over the line end of the line before; going forward again puts the
      // cursor on the first byte of this line.
      ++doc->windowCursor;
      break;
    }
  return docPos(doc);
}

// The result lies behind the line end, where the next line begins: in "ab\r\ncd" offset 0 gives 4.
int32_t docLineEnd(TextDoc* doc, int32_t offset) {
  if (docSetPos(doc, offset) < 0) return -1;
  for (int b; (b = docPeek(doc)) >= 0 && !isEnd(b);) ++doc->windowCursor;
  docSkipLineEnd(doc);
  return docPos(doc);
}

int docNextLine(TextDoc* doc) {
  const int32_t from = docPos(doc);
  int b;
  for (;;) {
    // Through the window a run at a time, refilled at its end.
    char* p = doc->windowCursor;
    while (p < doc->windowEnd && *p != '\r' && *p != '\n') ++p;
    doc->windowCursor = p;
    // Stops on a line end or at the text's end; otherwise `docPeek` has just refilled the window
    // and the scan goes on from the new cursor.
    if (p < doc->windowEnd || (b = docPeek(doc)) < 0) break;
  }
  b = docPeek(doc);
  if (b >= 0) {
    ++doc->windowCursor;
    const int next = docPeek(doc);
    if (next == partner(b)) {
      ++doc->windowCursor;
      return 1;  // a pair: a line follows, empty at the text's end
    }
    if (next >= 0) return 1;
  }
  // No line follows, so the cursor goes back to the start of the line it came from. Callers rely
  // on this to keep the last line's start.
  docLineStart(doc, from);
  return 0;
}

int docPrevLine(TextDoc* doc) {
  const int32_t start = docLineStart(doc, docPos(doc));
  // Covers both the first line and a failed search.
  if (start <= 0) return 0;
  docGetPrevChar(doc);
  docLineStart(doc, docPos(doc));
  return 1;
}

int32_t docLineToOffset(TextDoc* doc, int32_t line, int32_t* offset) {
  if (line < 0) line = 0;
  if (doc->lineCount >= 0 && line > doc->lineCount) line = doc->lineCount;
  Anchor best;
  int64_t bestDistance = 0;
  if (!nearestAnchor(doc, line, false, &best, &bestDistance)) return -1;
  if (docSetPos(doc, best.offset) < 0) return -1;
  DocProgress progress(doc, static_cast<int32_t>(bestDistance));
  int32_t reached = best.line;
  while (reached < line) {
    if (!docNextLine(doc)) {
      // The walk has stood on the last line, so its number is now the line count.
      doc->lineCount = reached;
      break;
    }
    progress.step(++reached);
  }
  while (reached > line && docPrevLine(doc)) progress.step(--reached);
  if (doc->changedOnDisk) return -1;
  if (offset) *offset = docPos(doc);
  return reached;
}

int32_t docOffsetToLine(TextDoc* doc, int32_t offset, int32_t* lineStart) {
  const int32_t len = docWindowLength(doc);
  if (offset < 0) offset = 0;
  if (offset > len) offset = len;
  Anchor best;
  int64_t bestDistance = 0;
  if (!nearestAnchor(doc, offset, true, &best, &bestDistance)) return -1;
  if (docSetPos(doc, best.offset) < 0) return -1;
  int32_t reached = best.line;
  int32_t start = best.offset;
  if (start <= offset) {
    for (;;) {
      if (!docNextLine(doc)) {
        doc->lineCount = reached;
        break;
      }
      if (docPos(doc) > offset) {
        // The step went one line too far; the cursor returns to the line that holds the offset.
        docSetPos(doc, start);
        break;
      }
      start = docPos(doc);
      ++reached;
    }
  } else {
    while (start > offset && docPrevLine(doc)) {
      start = docPos(doc);
      --reached;
    }
  }
  if (doc->changedOnDisk) return -1;
  if (lineStart) *lineStart = start;
  return reached;
}

namespace {

// A lookup tried again after a reload while the file changed on disk.
int32_t withReload(TextDoc* doc, int32_t (*lookup)(TextDoc*, int32_t, int32_t*), int32_t key,
                   int32_t* out) {
  int32_t answer = lookup(doc, key, out);
  // Only a change on disk is worth another try; other failures are returned at once. Up to four
  // reloads follow the first lookup.
  for (int i = 0; i < kReloadTries && answer < 0 && doc->changedOnDisk; ++i) {
    docReload(doc);
    answer = lookup(doc, key, out);
  }
  return answer;
}

}  // namespace

int32_t docLineToOffsetR(TextDoc* doc, int32_t line, int32_t* offset) {
  return withReload(doc, docLineToOffset, line, offset);
}

int32_t docOffsetToLineR(TextDoc* doc, int32_t offset, int32_t* lineStart) {
  return withReload(doc, docOffsetToLine, offset, lineStart);
}

// Display lines can only be read forward here, so an anchor must lie at or before the wanted line,
// with the text's start as the fallback. The stored line numbers are taken as display lines, so
// they must have been counted with this same width.
int32_t docWrappedLineToOffset(TextDoc* doc, int32_t line, int32_t* offset, int width) {
  if (line < 0) line = 0;
  Anchor best{0, 0};
  if (doc->line <= line && doc->lineStart >= 0) best = {doc->line, doc->lineStart};
  for (void* w = ringFirst(&doc->windows); w; w = ringNext(&doc->windows, w)) {
    const auto* window = static_cast<DocWindow*>(w);
    if (window->topOffset >= 0 && window->topLine <= line && window->topLine > best.line)
      best = {window->topLine, window->topOffset};
  }
  if (docSetPos(doc, best.offset) < 0) return -1;
  DocProgress progress(doc, line - best.line);
  int32_t reached = best.line, start = best.offset;
  while (reached < line) {
    int32_t column = 0, length = 0;
    if (!docReadWrapped(doc, 0, width, &column, &length)) {
      docSetPos(doc, start);
      break;
    }
    start = docPos(doc);
    progress.step(++reached);
  }
  if (doc->changedOnDisk) return -1;
  if (offset) *offset = start;
  return reached;
}

namespace {

// Display lines of a width from a start until the one holding the target:
// its start, and its number into *line.
int32_t wrappedLineOf(TextDoc* doc, int32_t start, int32_t* line, int32_t target, int width) {
  if (docSetPos(doc, start) < 0) return -1;
  for (;;) {
    int32_t column = 0, length = 0;
    const int more = docReadWrapped(doc, 0, width, &column, &length);
    // A target at the very end of the text stays on the line before instead of opening an empty
    // one. With display lines starting at 0, 10 and 20, target 13 accepts 10, stops at 20 and adds
    // 1 to the line.
    if (!more || docPos(doc) > target || (docPos(doc) == target && docPeek(doc) < 0)) break;
    start = docPos(doc);
    ++*line;
  }
  return doc->changedOnDisk ? -1 : start;
}

}  // namespace

int32_t docWrappedOffsetToLine(TextDoc* doc, int32_t offset, int32_t* lineOffset, int width) {
  int32_t line = 0;
  // Counts from the text's start without using an anchor, so the work grows with the offset.
  const int32_t start = wrappedLineOf(doc, 0, &line, offset, width);
  if (start < 0) return -1;
  if (lineOffset) *lineOffset = start;
  return line;
}

// `startOffset` must be the start of display line `startLine`, since counting goes on from there.
// A target before it yields `startOffset` itself. The outputs are written only on success.
int32_t docWrappedPosOf(TextDoc* doc, int32_t startOffset, int32_t startLine, int32_t target,
                        int32_t* line, int32_t* column, int width) {
  int32_t reached = startLine;
  const int32_t start = wrappedLineOf(doc, startOffset, &reached, target, width);
  if (start < 0) return -1;
  const int32_t col = docColumnAt(doc, start, target);
  if (line) *line = reached;
  if (column) *column = col;
  return start;
}
