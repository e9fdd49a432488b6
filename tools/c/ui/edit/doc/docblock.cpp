// The marked block, walks over lines, copies between documents, the scrap
// and its file, indenting and unindenting.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit/doc/docedit.h"
#include "edit/doc/docinternal.h"
#include "edit/doc/doclines.h"

bool docTabToSpace = false;

namespace {

// The one scrap document, owned here and null while there is none. docNewScrap and docScrapFree
// free it, so a pointer from docScrap is good only until then.
TextDoc* scrap = nullptr;

bool isEnd(int b) { return b == '\r' || b == '\n'; }
bool lfEnds(const TextDoc* doc) { return doc->flags & kDocLfEnds; }
int32_t visibleLine(const TextDoc* doc) { return doc->line + doc->virtualLines; }
int32_t visibleColumn(const TextDoc* doc) { return doc->column + doc->virtualColumns; }

bool before(int32_t l1, int32_t c1, int32_t l2, int32_t c2) {
  return l1 < l2 || (l1 == l2 && c1 < c2);
}

}  // namespace

// The state lives on between calls, so a CR LF pair split over two chunks is still seen as one.
void DocLineEnds::add(const char* p, int32_t n, std::string* out) {
  for (int32_t i = 0; i < n; ++i) put(static_cast<unsigned char>(p[i]), out);
}

// Must follow the last add: a CR still held back is written now, and for a CR LF target half a
// pair at the end is completed, so a text ending in CR gets its LF. An LF target gets no line end
// added, even with addLineEnd.
void DocLineEnds::finish(bool addLineEnd, std::string* out) {
  if (heldCr_) emit('\r', out);
  heldCr_ = false;
  if (!targetLf_) {
    if (last_ == '\r' && prev_ != '\n')
      emit('\n', out);
    else if (last_ == '\n' && prev_ != '\r')
      emit('\r', out);
    // After a completed pair last_ is a line end already, so addLineEnd does not double it.
    if (addLineEnd && !isEnd(last_)) {
      emit('\r', out);
      emit('\n', out);
    }
  }
}

void DocLineEnds::emit(int b, std::string* out) {
  out->push_back(static_cast<char>(b));
  prev_ = last_;
  last_ = b;
}

void DocLineEnds::put(int b, std::string* out) {
  if (sourceLf_ && !targetLf_) {
    if (b == '\n') emit('\r', out);
    emit(b, out);
    return;
  }
  if (!sourceLf_ && targetLf_) {
    // The CR of each CR LF and LF CR pair goes; a lone CR stays.
    if (heldCr_) {
      // A CR is held until the next byte shows whether it belongs to a pair; before an LF it is
      // dropped, before anything else it is written late.
      heldCr_ = false;
      if (b != '\n') emit('\r', out);
    }
    if (b == '\r') {
      if (lastIn_ == '\n') {
        // Clearing lastIn_ keeps the LF just used from pairing with a second CR. CR LF CR LF gives
        // LF LF, the second CR being dropped here.
        lastIn_ = 0;
        return;
      }
      heldCr_ = true;
      lastIn_ = b;
      return;
    }
    lastIn_ = b;
    emit(b, out);
    return;
  }
  emit(b, out);
}

DocShapedInsert::DocShapedInsert(TextDoc* target, bool sourceLf, uint32_t sourceCodePage)
    : target_(target), sourceCodePage_(sourceCodePage), ends_(sourceLf, lfEnds(target)) {}

// Line ends are shaped before this point; the code page is changed last, in place and at the same
// length. The buffer is emptied even when the insertion fails, and only successful insertions
// count in lines and inserted.
bool DocShapedInsert::flush() {
  if (out_.empty()) return true;
  if (sourceCodePage_ != target_->codePage)
    docConvertBytes(target_->codePage, sourceCodePage_, out_.data(),
                    static_cast<int32_t>(out_.size()));
  const int32_t n = docInsertAtCursor(target_, out_.data(), static_cast<int32_t>(out_.size()));
  const int32_t size = static_cast<int32_t>(out_.size());
  out_.clear();
  if (n < 0) return false;
  lines += n;
  inserted += size;
  return true;
}

bool DocShapedInsert::add(const char* p, int32_t n) {
  for (int32_t done = 0; done < n;) {
    // A full chunk goes in once more text follows; the last one stays for
    // the completion of its line ends.
    if (out_.size() >= static_cast<size_t>(kDocCopyChunk) && !flush()) return false;
    const int32_t run = n - done < kDocCopyChunk ? n - done : kDocCopyChunk;
    ends_.add(p + done, run, &out_);
    done += run;
  }
  return true;
}

// Without this call the last chunk, which add keeps back, would not reach the document.
bool DocShapedInsert::finish(bool addLineEnd) {
  ends_.finish(addLineEnd, &out_);
  return flush();
}

namespace {

void setUpWalk(TextDoc* doc, DocLineWalk* walk, int flags) {
  walk->doc = doc;
  walk->done = 0;
  const int32_t* c = doc->blockCorners;
  if ((flags & kWalkBlock) && doc->blockMode) {
    walk->line = c[0];
    walk->lines = c[2] - c[0] + 1;
    if (doc->blockMode == kBlockColumns) {
      // Corners are ordered by line, so their columns can be crossed, and both count as inside: 9
      // and 4 give the range 4 to 10, its end exclusive.
      const int32_t lo = c[1] < c[3] ? c[1] : c[3], hi = (c[1] < c[3] ? c[3] : c[1]) + 1;
      walk->firstFrom = walk->midFrom = walk->lastFrom = lo;
      walk->firstTo = walk->midTo = walk->lastTo = hi;
    } else {
      const bool stream = doc->blockMode == kBlockStream;
      walk->midFrom = 0;
      walk->midTo = docMaxLine;
      walk->firstFrom = stream ? c[1] : 0;
      walk->firstTo = docMaxLine;
      walk->lastFrom = 0;
      walk->lastTo = stream ? c[3] : docMaxLine;
      // columnsOf takes a single line as the first one, so the last line's limit has to move
      // there; columns 5 to 8 of one line would otherwise run to its end.
      if (walk->lines == 1) walk->firstTo = walk->lastTo;
    }
    return;
  }
  walk->firstFrom = walk->midFrom = walk->lastFrom = 0;
  walk->firstTo = walk->midTo = walk->lastTo = docMaxLine;
  walk->lines = (flags & kWalkProgress) ? 50 : doc->lineCount >= 0 ? doc->lineCount + 1 : INT_MAX;
  walk->line = 0;
  if (!(flags & kWalkFromStart)) {
    walk->line = visibleLine(doc);
    walk->firstFrom = visibleColumn(doc);
    if (walk->lines != INT_MAX) walk->lines -= walk->line;
  }
}

void columnsOf(const DocLineWalk* walk, int32_t i, int32_t* from, int32_t* to) {
  if (i == 0) {
    *from = walk->firstFrom;
    *to = walk->firstTo;
  } else if (i == walk->lines - 1) {
    *from = walk->lastFrom;
    *to = walk->lastTo;
  } else {
    *from = walk->midFrom;
    *to = walk->midTo;
  }
}

// Walks the block's lines; with text, each line's text in the block is read
// into docLineBuf first.
int blockWalk(TextDoc* doc, DocLineProc callback, DocLineWalk* walk, bool withText) {
  const uint8_t mode = doc->blockMode;
  // The block is switched off while docGoto moves the cursor, and put back after the loop.
  doc->blockMode = 0;
  DocProgress progress(doc, walk->lines);
  int answer = 0;
  for (int32_t i = 0; i < walk->lines; ++i) {
    columnsOf(walk, i, &walk->from, &walk->to);
    if (docGoto(doc, walk->line, walk->from) != 0) break;
    walk->length = 0;
    if (withText) {
      docSetPos(doc, doc->cursorOffset);
      docReadLine(doc, docLineBuf, walk->to - walk->from, &walk->length);
      docGoto(doc, walk->line, walk->from);
    }
    // done still counts the earlier lines while the callback runs, so it is 0 on the first. A
    // nonzero answer ends the walk.
    answer = callback(walk);
    ++walk->done;
    progress.step(walk->done);
    ++walk->line;
    if (answer) break;
  }
  doc->blockMode = mode;
  return answer;
}

// The text of a line of the scrap or a document, whole, into a string.
std::string lineText(TextDoc* doc, int32_t line) {
  int32_t start = 0;
  if (docLineToOffset(doc, line, &start) != line) return std::string();
  std::string out;
  docSetPos(doc, start);
  for (int b; (b = docPeek(doc)) >= 0 && !isEnd(b) && out.size() < 2 * docMaxLine;) {
    out.push_back(static_cast<char>(b));
    ++doc->windowCursor;
  }
  return out;
}

// The last line holding text: a final line end gives no line after it.
int32_t lastTextLine(TextDoc* doc) {
  docLineToOffset(doc, INT_MAX, nullptr);
  int32_t last = doc->lineCount < 0 ? 0 : doc->lineCount;
  if (last > 0 && lineText(doc, last).empty()) {
    int32_t start = 0;
    docLineToOffset(doc, last, &start);
    if (start == docWindowLength(doc)) --last;
  }
  return last;
}

}  // namespace

void docBeginBlock(TextDoc* doc, int mode) {
  doc->blockMode = static_cast<uint8_t>(mode);
  doc->marking = 1;
  doc->reversed = 0;
  int32_t* c = doc->blockCorners;
  if (mode == kBlockBytes) {
    c[4] = c[5] = doc->cursorOffset;
  } else {
    c[0] = c[2] = visibleLine(doc);
    c[1] = c[3] = visibleColumn(doc);
  }
}

void docExtendBlock(TextDoc* doc) {
  int32_t* c = doc->blockCorners;
  if (doc->blockMode == kBlockBytes) {
    c[5] = doc->cursorOffset;
    return;
  }
  const int k = doc->reversed ? 0 : 2;
  c[k] = visibleLine(doc);
  c[k + 1] = visibleColumn(doc);
  if (before(c[2], c[3], c[0], c[1])) {
    std::swap(c[0], c[2]);
    std::swap(c[1], c[3]);
    doc->reversed = !doc->reversed;
  }
}

// Answers the block's size in bytes. With moveCursor the cursor also lands on the block's start,
// where docDeleteBlock and docCopyBlockInto go on.
int32_t docBlockLength(TextDoc* doc, bool moveCursor) {
  int32_t* c = doc->blockCorners;
  const uint8_t mode = doc->blockMode;
  if (mode == kBlockNone) return 0;
  if (mode == kBlockBytes) {
    // Byte offsets are kept as they were set, so they are sorted here. The upper one is exclusive:
    // 15 and 10 give 5 bytes.
    const int32_t lo = c[4] < c[5] ? c[4] : c[5], hi = c[4] < c[5] ? c[5] : c[4];
    docSetPos(doc, lo);
    if (moveCursor) {
      int32_t start = 0;
      doc->line = docOffsetToLine(doc, lo, &start);
      doc->lineStart = start;
      doc->column = docColumnAt(doc, start, lo);
      doc->cursorOffset = lo;
      doc->virtualLines = doc->virtualColumns = 0;
    }
    return hi - lo;
  }
  doc->blockMode = 0;
  int32_t lastStart = 0, end = 0;
  const int32_t reached = docLineToOffset(doc, c[2], &lastStart);
  if (mode == kBlockLines || reached < c[2]) {
    end = docLineEnd(doc, lastStart);
  } else {
    int32_t at = lastStart;
    const int32_t col = docAdvanceColumns(doc, c[3], &at);
    docSetPos(doc, at);
    end = at;
    // A column past the line's text takes in the first byte of the line end; in a copy between CR
    // LF documents DocLineEnds::finish adds the other half. In a column block the corner's own
    // column counts, hence the same step.
    if ((col < c[3] && isEnd(docPeek(doc))) || mode == kBlockColumns) ++end;
  }
  int32_t start = 0;
  const int32_t firstColumn = mode == kBlockLines ? 0 : c[1];
  if (moveCursor) {
    docGoto(doc, c[0], firstColumn);
    start = doc->cursorOffset;
  } else {
    docLineToOffset(doc, c[0], &start);
    if (mode != kBlockLines) docAdvanceColumns(doc, firstColumn, &start);
  }
  doc->blockMode = mode;
  const int32_t len = docWindowLength(doc);
  // The extra byte can lie past the end of the document, and an empty or backward range counts as
  // 0.
  if (end > len) end = len;
  return end > start ? end - start : 0;
}

int docDeleteBlock(TextDoc* doc) {
  if (doc->blockMode == kBlockNone) return -1;
  if (doc->blockMode == kBlockColumns) return docDeleteColumns(doc);
  const int32_t* c = doc->blockCorners;
  if (doc->blockMode != kBlockBytes && c[0] == c[2] && c[1] > visibleColumn(doc)) {
    doc->blockMode = 0;
    return 0;
  }
  const int32_t n = docBlockLength(doc, true);
  // The cursor is already at the block's start here; a refusal leaves text and mark as they were.
  if (n > kBlockDeleteMax) return -1;
  doc->blockMode = 0;
  docDeleteText(doc, n);
  return 0;
}

bool docWalkLine(TextDoc* doc, DocLineWalk* walk, int32_t line, int32_t from) {
  // docGoto can place the cursor below the last line; virtualLines tells that, and the answer
  // false ends an unlimited walk.
  if (docGoto(doc, line, from) != 0 || doc->virtualLines) return false;
  walk->line = line;
  walk->from = from;
  walk->to = docMaxLine;
  docSetPos(doc, doc->cursorOffset);
  docReadLine(doc, docLineBuf, docMaxLine - visibleColumn(doc), &walk->length);
  return true;
}

int docForEachLine(TextDoc* doc, DocLineProc callback, DocLineWalk* walk, int flags) {
  setUpWalk(doc, walk, flags);
  if ((flags & kWalkBlock) && doc->blockMode) return blockWalk(doc, callback, walk, true);
  const uint8_t mode = doc->blockMode;
  doc->blockMode = 0;
  DocProgress progress(doc, walk->lines);
  int answer = 0;
  int32_t from = walk->firstFrom;
  for (int32_t i = 0; i < walk->lines; ++i) {
    if (!docWalkLine(doc, walk, walk->line, from)) break;
    answer = callback(walk);
    ++walk->done;
    progress.step(walk->done);
    ++walk->line;
    from = 0;
    if (answer) break;
  }
  doc->blockMode = mode;
  return answer;
}

// For callbacks that read the line themselves, as indentLine does: length stays 0 and docLineBuf
// is not filled.
int docForEachBlockLine(TextDoc* doc, DocLineProc callback, DocLineWalk* walk) {
  if (!doc->blockMode) return 0;
  setUpWalk(doc, walk, kWalkBlock);
  return blockWalk(doc, callback, walk, false);
}

// Reads by absolute offset, starting at the source's cursor, and answers the bytes inserted, not
// n: the 3 bytes a LF b from an LF source make 4 in a CR LF target.
int32_t docCopyText(TextDoc* source, TextDoc* target, int32_t n, bool addLineEnd,
                    int32_t* lineEnds) {
  DocShapedInsert insert(target, lfEnds(source), source->codePage);
  char chunk[kDocCopyChunk];
  for (int32_t at = source->cursorOffset, left = n; left > 0;) {
    const int32_t want = left < kDocCopyChunk ? left : kDocCopyChunk;
    const int32_t got = docReadText(source, at, chunk, want);
    if (got <= 0) break;
    at += got;
    left -= got;
    if (!insert.add(chunk, got)) break;
  }
  insert.finish(addLineEnd);
  if (lineEnds) *lineEnds = insert.lines;
  return insert.inserted;
}

void docCopyInto(TextDoc* source, TextDoc* target, int32_t n) {
  // The padding and the copy are undone as one.
  docGroupBegin(target, visibleLine(target), visibleColumn(target));
  // The place of the change is taken before docPadVirtual runs; the copy's bytes and line ends are
  // then added to what the padding counted.
  DocChange change{target->cursorOffset, visibleLine(target), 0, 0, 0, 0};
  docPadVirtual(target, &change);
  int32_t lines = 0;
  change.byteDelta += docCopyText(source, target, n, source->blockMode == kBlockLines, &lines);
  change.lineDelta += lines;
  target->flags |= kDocLinesChange;
  docGroupEnd(target, true);
  docNotifyChange(target, &change);
}

void docCopyBlockInto(TextDoc* source, TextDoc* target) {
  if (source->blockMode == kBlockLines) docGoto(target, visibleLine(target), 0);
  // docBlockLength moves the source's cursor to the block's start, where docCopyText begins to
  // read; keep holds the former place.
  DocCursorKeep keep(source);
  docCopyInto(source, target, docBlockLength(source, true));
}

TextDoc* docNewScrap() {
  docScrapFree();
  scrap = docCreate(nullptr, 2048, 4096, 0, 0);
  return scrap;
}

TextDoc* docScrap() { return scrap; }

void docScrapFree() {
  if (scrap) docFree(scrap);
  scrap = nullptr;
}

int docScrapMode() { return scrap ? scrap->blockMode : 0; }

// The new scrap replaces the old one before the copy, so doc must not be the scrap itself. The
// scrap's own block is begun before the copy and extended after it, so that it spans the copied
// text and docPasteScrap can treat it like any marked document.
int docCopyToScrap(TextDoc* doc) {
  if (!doc->blockMode) return -1;
  if (doc->blockMode == kBlockColumns) return docCopyColumnsToScrap(doc);
  if (!docNewScrap()) return -1;
  scrap->codePage = doc->codePage;
  docBeginBlock(scrap, doc->blockMode);
  docCopyBlockInto(doc, scrap);
  int32_t start = 0;
  // docExtendBlock takes its corner from line and column, so they are first worked out from
  // cursorOffset.
  scrap->line = docOffsetToLine(scrap, scrap->cursorOffset, &start);
  scrap->lineStart = start;
  scrap->column = docColumnAt(scrap, start, scrap->cursorOffset);
  docExtendBlock(scrap);
  return 0;
}

int docCutToScrap(TextDoc* doc) {
  if (docCopyToScrap(doc) != 0) return -1;
  if (doc->blockMode == kBlockColumns) return docDeleteColumns(doc);
  // The copy stays in the scrap; a block too large to delete keeps the text.
  return docDeleteBlock(doc);
}

int docPasteScrap(TextDoc* doc) {
  if (!scrap) return -1;
  if (scrap->blockMode == kBlockColumns) return docPasteColumns(doc);
  docCopyBlockInto(scrap, doc);
  return 0;
}

int docCopyColumnsToScrap(TextDoc* doc) {
  if (doc->blockMode != kBlockColumns) return -1;
  const uint32_t codePage = doc->codePage;
  const std::string lineEnd = lfEnds(doc) ? "\n" : "\r\n";
  if (!docNewScrap()) return -1;
  scrap->codePage = static_cast<uint8_t>(codePage);
  docBeginBlock(scrap, kBlockColumns);
  const int32_t* c = doc->blockCorners;
  const int32_t width = (c[1] < c[3] ? c[3] - c[1] : c[1] - c[3]) + 1;
  docSavePos(doc);
  DocLineWalk walk{};
  walk.user = const_cast<std::string*>(&lineEnd);
  docForEachLine(
      doc,
      [](DocLineWalk* w) {
        std::string text(docLineBuf, static_cast<size_t>(w->length));
        // Since done counts the finished lines, the last of three (done = 2) gets no line end.
        if (w->done < w->lines - 1) text += *static_cast<const std::string*>(w->user);
        docConvertBytes(scrap->codePage, w->doc->codePage, text.data(),
                        static_cast<int32_t>(text.size()));
        docInsertText(scrap, text.data(), static_cast<int32_t>(text.size()));
        return 0;
      },
      &walk, kWalkBlock);
  docRestorePos(doc);
  // Block columns are inclusive, so the last one is width - 1: corners 4 and 9 give width 6 and
  // column 5.
  docGoto(scrap, scrap->line, width - 1);
  return 0;
}

int docPasteColumns(TextDoc* doc) {
  if (!scrap) return -1;
  const int32_t line = visibleLine(doc), column = visibleColumn(doc);
  docGroupBegin(doc, line, column);
  const int32_t first = scrap->blockCorners[0], last = scrap->blockCorners[2];
  for (int32_t i = first; i <= last; ++i) {
    std::string text = lineText(scrap, i);
    docConvertBytes(doc->codePage, scrap->codePage, text.data(), static_cast<int32_t>(text.size()));
    docGoto(doc, line + (i - first), column);
    docInsertText(doc, text.data(), static_cast<int32_t>(text.size()));
  }
  docGoto(doc, line, column);
  docGroupEnd(doc, true);
  return 0;
}

int docDeleteColumns(TextDoc* doc) {
  if (doc->blockMode != kBlockColumns) return -1;
  docGroupBegin(doc, visibleLine(doc), visibleColumn(doc));
  DocLineWalk walk{};
  setUpWalk(doc, &walk, kWalkBlock);
  blockWalk(
      doc,
      [](DocLineWalk* w) {
        // A line that ends before the range's first column is reached with virtual columns and has
        // no text to delete, so it is left alone.
        if (w->length > 0 && w->doc->virtualColumns == 0) docDeleteText(w->doc, w->length);
        return 0;
      },
      &walk, true);
  doc->blockMode = 0;
  docGroupEnd(doc, true);
  return 0;
}

// Writes one digit for the block mode, then the lines with an LF between them and none after the
// last; docScrapLoad reads the same form.
int docScrapSave(const char* path) {
  if (!path || !*path || !scrap) return -1;
  FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  const int32_t line = scrap->line, column = scrap->column, offset = scrap->cursorOffset;
  std::fputc('0' + scrap->blockMode, f);
  const int32_t last = lastTextLine(scrap);
  for (int32_t i = 0; i <= last; ++i) {
    const std::string text = lineText(scrap, i);
    std::fwrite(text.data(), 1, text.size(), f);
    if (i < last) std::fputc('\n', f);
  }
  scrap->line = line;
  scrap->column = column;
  scrap->cursorOffset = offset;
  scrap->lineStart = -1;
  const bool ok = !std::ferror(f);
  // ferror has to be asked while the stream is open. fclose runs in either case and reports bytes
  // that could not be flushed.
  return std::fclose(f) == 0 && ok ? 0 : -1;
}

int docScrapLoad(const char* path) {
  if (!path || !*path) return -1;
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  const int digit = std::fgetc(f);
  // The digit is tested before docNewScrap, so an unsuitable file leaves the present scrap in
  // place.
  if (digit < '0' || digit > '4') {
    std::fclose(f);
    return -1;
  }
  if (!docNewScrap()) {
    std::fclose(f);
    return -1;
  }
  docBeginBlock(scrap, digit - '0');
  int32_t widest = 0;
  std::string line;
  for (int c = 0; c != EOF;) {
    line.clear();
    // A line longer than docMaxLine comes in several pieces, inserted in turn. The last line may
    // lack its LF: in 1ab LF cd, the piece cd is still inserted before c == EOF ends the loop.
    while (line.size() < static_cast<size_t>(docMaxLine) && (c = std::fgetc(f)) != EOF) {
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    if (line.empty()) break;
    if (line.back() == '\n') {
      line.back() = '\r';
      line.push_back('\n');
    }
    docInsertText(scrap, line.data(), static_cast<int32_t>(line.size()));
    const int32_t col = scrap->column;
    if (col > widest) widest = col;
  }
  std::fclose(f);
  if (scrap->blockMode == kBlockColumns) {
    const int32_t lastLine = scrap->line;
    docGoto(scrap, lastLine, widest);
  } else {
    docExtendBlock(scrap);
  }
  return 0;
}

namespace {

struct IndentState {
  bool indent;
};

// Answers 0 on every path, so no line stops the walk; a line that ends before the range's start is
// left alone.
int indentLine(DocLineWalk* w) {
  TextDoc* doc = w->doc;
  if (doc->virtualLines || doc->virtualColumns) return 0;
  const bool indent = static_cast<IndentState*>(w->user)->indent;
  docSetPos(doc, doc->cursorOffset);
  int32_t c = 0;
  if (!docSkipBlanksTo(doc, w->from, docMaxLine, &c)) return 0;
  if (indent) {
    docGoto(doc, w->line, c);
    const std::string text =
        docTabToSpace ? std::string(static_cast<size_t>(docTabStop(c) - c), ' ') : "\t";
    docInsertText(doc, text.data(), static_cast<int32_t>(text.size()));
    return 0;
  }
  const int32_t step = docTabStep > 0 ? docTabStep : 1;
  // The tab stop before c, counted from c - 1 so that text standing on a stop moves too: with step
  // 4, columns 7 and 8 both give 4.
  const int32_t p = c <= 0 ? 0 : (c - 1) / step * step;
  const int32_t from = p > w->from ? p : w->from;
  if (from >= c) return 0;
  docGoto(doc, w->line, c);
  // The text's offset is taken first, so the difference after the second docGoto is the number of
  // bytes to delete, whether the blanks are tabs or spaces.
  const int32_t end = doc->cursorOffset;
  docGoto(doc, w->line, from);
  docDeleteText(doc, end - doc->cursorOffset);
  return 0;
}

int reindent(TextDoc* doc, bool indent) {
  if (!doc->blockMode) return -1;
  docGroupBegin(doc, visibleLine(doc), visibleColumn(doc));
  docSavePos(doc);
  IndentState state{indent};
  DocLineWalk walk{};
  walk.user = &state;
  const int answer = docForEachBlockLine(doc, indentLine, &walk);
  const uint8_t mode = doc->blockMode;
  doc->blockMode = 0;
  docRestorePos(doc);
  doc->blockMode = mode;
  docGroupEnd(doc, true);
  return answer;
}

}  // namespace

int docIndentBlock(TextDoc* doc) { return reindent(doc, true); }
int docUnindentBlock(TextDoc* doc) { return reindent(doc, false); }

// Searches one line at a time and answers a copy of that line from the match on: looking for = in
// port = 80 gives = 80. The copy belongs to the caller, who hands it to docFreeText; null means no
// match, no text to look for or no memory.
char* docFindLineText(TextDoc* doc, const char* text) {
  if (!text || !*text) return nullptr;
  for (int32_t line = 0;; ++line) {
    int32_t start = 0;
    if (docLineToOffset(doc, line, &start) != line) return nullptr;
    const std::string whole = lineText(doc, line);
    const size_t at = whole.find(text);
    if (at != std::string::npos) {
      const std::string rest = whole.substr(at);
      char* out = static_cast<char*>(std::malloc(rest.size() + 1));
      if (out) std::memcpy(out, rest.c_str(), rest.size() + 1);
      return out;
    }
    if (doc->lineCount >= 0 && line >= doc->lineCount) return nullptr;
  }
}

void docFreeText(char* text) { std::free(text); }
