// What the document's modules share: the pieces' layout, file transfers and
// the files a document makes.
#pragma once

#include <cstring>
#include <string>

#include "edit/doc/textdoc.h"

inline int16_t pieceTag(const uint8_t* p) {
  int16_t t;
  std::memcpy(&t, p, 2);
  return t;
}
inline void setPieceTag(uint8_t* p, int16_t t) { std::memcpy(p, &t, 2); }
inline int32_t pieceWord(const uint8_t* p, int at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
inline void setPieceWord(uint8_t* p, int at, int32_t v) { std::memcpy(p + at, &v, 4); }
inline int32_t fileOffset(const uint8_t* p) { return pieceWord(p, 2); }
inline int32_t pieceLength(const uint8_t* p) {
  int16_t t = pieceTag(p);
  return t >= 0 ? t : t == kPieceFile ? pieceWord(p, 6) : 0;
}
inline int pieceSize(const uint8_t* p) {
  int16_t t = pieceTag(p);
  return t >= 0 ? 2 + t : t == kPieceFile ? 10 : 2;
}
inline uint8_t* nextPiece(uint8_t* p) { return p + pieceSize(p); }
inline int32_t tableFree(const TextDoc* doc) {
  return doc->tableCapacity - static_cast<int32_t>(doc->tableEnd - doc->tableStart);
}

// Whole transfers; false on an error or a short count.
bool docReadFull(int fd, int64_t at, void* out, size_t n);
bool docWriteFull(int fd, const void* bytes, size_t n);
// Copies a whole file into another from their starts, the target emptied
// first; a durable copy puts the target on disk.
bool docCopyFile(int from, int to, bool durable = true);

// A new private file in the temp folder for the document: the swap file
// ("SWP") or the temporary file ("TMP"); its path goes to *path.  -1 when no
// name is left.
int docMakeFile(TextDoc* doc, const char* extension, std::string* path);
// Closes a descriptor and sets it to -1.
void docCloseFd(int* fd);
// Closes the swap file; removes it when this document made it.
void docDropSwap(TextDoc* doc);
// Closes and removes the temporary file.
void docDropTemp(TextDoc* doc, int* fd);
// Closes the descriptor kept for reads.
void docDropReadFd(TextDoc* doc);

// Opening (docCreate's storage set-up) and the decoded copy of a file.
bool docSetUpStorage(TextDoc* doc, const char* fileName, TextEncoding encoding);
bool docMakeDecodedCopy(TextDoc* doc, TUniFile* reader);
// Records the file's state from a descriptor; false when it is 2 GiB or
// more or its status cannot be read.
bool docRecord(TextDoc* doc, int fd);

// Progress of a long walk on the active window: begun for more than 50
// lines, a step per line, ended when it goes out of scope.
struct DocProgress {
  DocWindow* window = nullptr;
  DocProgress(TextDoc* doc, int64_t lines) {
    if (lines <= 50 || lines >= INT32_MAX) return;
    window = docActiveWindow(doc);
    if (window && !window->progress) window = nullptr;
    if (window) window->progress(window, 0, static_cast<int32_t>(lines));
  }
  DocProgress(const DocProgress&) = delete;
  DocProgress& operator=(const DocProgress&) = delete;
  void step(int32_t value) {
    if (window) window->progress(window, 1, value);
  }
  ~DocProgress() {
    if (window) window->progress(window, 2, 0);
  }
};

// Line ends of text copied into a document: a source in LF form gets
// CR LF, CR LF and LF CR lose their CR in an LF target (a lone CR stays),
// and at the end a half pair is completed and, when asked, a line end
// added (not in an LF target).
class DocLineEnds {
 public:
  DocLineEnds(bool sourceLf, bool targetLf) : sourceLf_(sourceLf), targetLf_(targetLf) {}
  void add(const char* p, int32_t n, std::string* out);
  void finish(bool addLineEnd, std::string* out);

 private:
  void emit(int b, std::string* out);
  void put(int b, std::string* out);
  bool sourceLf_, targetLf_;
  bool heldCr_ = false;
  int lastIn_ = 0, last_ = 0, prev_ = 0;
};

// Text inserted at a target's cursor in chunks of about kDocCopyChunk
// bytes, its line ends shaped as above and its code page converted to the
// target's.
inline constexpr int32_t kDocCopyChunk = 2 * docMaxLine - 10;
class DocShapedInsert {
 public:
  DocShapedInsert(TextDoc* target, bool sourceLf, uint32_t sourceCodePage);
  bool add(const char* p, int32_t n);
  bool finish(bool addLineEnd);
  int32_t inserted = 0, lines = 0;

 private:
  bool flush();
  TextDoc* target_;
  uint32_t sourceCodePage_;
  DocLineEnds ends_;
  std::string out_;
};

// The cursor as it was, put back when the scope ends.
class DocCursorKeep {
 public:
  explicit DocCursorKeep(TextDoc* doc)
      : doc_(doc),
        line_(doc->line),
        column_(doc->column),
        offset_(doc->cursorOffset),
        vl_(doc->virtualLines),
        vc_(doc->virtualColumns),
        lineStart_(doc->lineStart) {}
  ~DocCursorKeep() {
    doc_->line = line_;
    doc_->column = column_;
    doc_->cursorOffset = offset_;
    doc_->virtualLines = vl_;
    doc_->virtualColumns = vc_;
    doc_->lineStart = lineStart_;
  }
  DocCursorKeep(const DocCursorKeep&) = delete;
  DocCursorKeep& operator=(const DocCursorKeep&) = delete;

 private:
  TextDoc* doc_;
  int32_t line_, column_, offset_, vl_, vc_, lineStart_;
};

struct DocLineWalk;
// Puts a walk on a line from a column with the line's text there in
// docLineBuf; false beyond the text's end.
bool docWalkLine(TextDoc* doc, DocLineWalk* walk, int32_t line, int32_t from);

// The list of open documents.
RingList* docList();
// True when an open document uses the path for its own, swap, temporary or
// copy file.
bool docNameInUse(const std::string& path);
