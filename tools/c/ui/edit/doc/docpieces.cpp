// The piece table: positions, reads through the backing file, inserts,
// deletes, merging and resets.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "edit/doc/docinternal.h"

namespace {

uint8_t* pieceBefore(TextDoc* doc, uint8_t* piece) {
  uint8_t* prev = nullptr;
  for (uint8_t* p = doc->tableStart; p != piece; p = nextPiece(p)) prev = p;
  return prev;
}

// Opens room of n bytes at p (n > 0) or closes -n bytes there.
void shiftTable(TextDoc* doc, uint8_t* p, int n) {
  if (n > 0)
    std::memmove(p + n, p, static_cast<size_t>(doc->tableEnd - p));
  else
    std::memmove(p, p - n, static_cast<size_t>(doc->tableEnd - (p - n)));
  doc->tableEnd += n;
}

void writeFilePiece(uint8_t* p, int32_t offset, int32_t length) {
  setPieceTag(p, kPieceFile);
  setPieceWord(p, 2, offset);
  setPieceWord(p, 6, length);
}

// The descriptor a file piece reads from: the swap file, the own file held
// open, or the own file opened for reads and checked against what was
// recorded.  -1 when none can be had or the file changed.
int backingFile(TextDoc* doc) {
  if (doc->swapFd >= 0) return doc->swapFd;
  if (doc->ownFd >= 0) return doc->ownFd;
  if (doc->readFd < 0) {
    doc->readFd = docOpenMode(doc->fileName.c_str(), 0);
    if (doc->readFd < 0) return -1;
  }
  if (!docChangedOnDisk(doc, doc->readFd)) {
    docDropReadFd(doc);
    return -1;
  }
  return doc->readFd;
}

// The table asks for room: spills when notify agrees.  The storage position
// is taken back to the text offset afterwards.
bool relieveTable(TextDoc* doc, int needed, int32_t offset) {
  if (!doc->notify || !doc->notify(doc, kDocTableFull, &needed)) return false;
  // A full table holds what the backing file does not, also when an earlier
  // spill of the same change left the document marked as unchanged: it is
  // spilled, and the change goes on after it.
  doc->flags |= kDocModified;
  if (docSave(doc, 1) != 0) return false;
  doc->flags |= kDocModified;
  docSeek(doc, offset);
  return true;
}

// Makes the current piece an inline piece that the insertion goes into; the
// insertion point is (doc->curPiece, doc->pieceOffset).
bool makeGap(TextDoc* doc) {
  for (;;) {
    uint8_t* p = doc->curPiece;
    if (pieceTag(p) >= 0) return true;
    if (tableFree(doc) < 12) {
      if (!relieveTable(doc, 12, docTell(doc))) return false;
      continue;
    }
    if (doc->pieceOffset > 0) {
      const int32_t off = fileOffset(p), len = pieceLength(p), cut = doc->pieceOffset;
      shiftTable(doc, p + 10, 12);
      writeFilePiece(p, off, cut);
      setPieceTag(p + 10, 0);
      writeFilePiece(p + 12, off + cut, len - cut);
      doc->curPiece = p + 10;
      doc->pieceOffset = 0;
      return true;
    }
    uint8_t* prev = p == doc->tableStart ? nullptr : pieceBefore(doc, p);
    if (prev && pieceTag(prev) >= 0) {
      doc->curPiece = prev;
      doc->pieceOffset = pieceTag(prev);
      return true;
    }
    shiftTable(doc, p, 2);
    setPieceTag(p, 0);
    doc->pieceOffset = 0;
    return true;
  }
}

// Splits a full inline piece at the insertion point, so that the bytes go
// into a piece with room: 2 table bytes.
void splitInline(TextDoc* doc) {
  uint8_t* p = doc->curPiece;
  const int16_t len = pieceTag(p);
  const int16_t cut = static_cast<int16_t>(doc->pieceOffset);
  shiftTable(doc, p + 2 + cut, 2);
  setPieceTag(p, cut);
  setPieceTag(p + 2 + cut, static_cast<int16_t>(len - cut));
  if (cut == kPieceInlineMax) {
    doc->curPiece = p + 2 + cut;
    doc->pieceOffset = 0;
  }
}

// Turns a whole file piece of at most 10 bytes just read into inline text:
// appended to the inline piece before it, or in place when it holds at most
// 8.  Returns the piece that now follows it, or null when it stayed.
uint8_t* inlinePiece(TextDoc* doc, uint8_t* p, uint8_t* prev, const char* bytes, bool* appended) {
  const int32_t n = pieceLength(p);
  *appended = prev && pieceTag(prev) >= 0 && pieceTag(prev) + n <= kPieceInlineMax;
  if (*appended) {
    std::memcpy(p, bytes, static_cast<size_t>(n));
    shiftTable(doc, p + n, -(10 - n));
    setPieceTag(prev, static_cast<int16_t>(pieceTag(prev) + n));
    return p + n;
  }
  if (n > 8) return nullptr;
  setPieceTag(p, static_cast<int16_t>(n));
  std::memcpy(p + 2, bytes, static_cast<size_t>(n));
  shiftTable(doc, p + 2 + n, -(8 - n));
  return p + 2 + n;
}

}  // namespace

void docSeek(TextDoc* doc, int32_t offset) {
  if (!doc->tableStart) return;
  if (offset < 0) offset = 0;
  int32_t start = 0;
  uint8_t* p = doc->tableStart;
  for (; pieceTag(p) != kPieceEnd; p = nextPiece(p)) {
    const int32_t len = pieceLength(p);
    if (offset < start + len) break;
    start += len;
  }
  doc->curPiece = p;
  doc->pieceOffset = pieceTag(p) == kPieceEnd ? 0 : offset - start;
}

int32_t docTell(TextDoc* doc) {
  if (!doc->tableStart) return 0;
  int32_t at = 0;
  for (uint8_t* p = doc->tableStart; p != doc->curPiece; p = nextPiece(p)) at += pieceLength(p);
  return at + doc->pieceOffset;
}

int32_t docLength(TextDoc* doc) {
  if (!doc->tableStart) return 0;
  int32_t at = 0;
  for (uint8_t* p = doc->tableStart; pieceTag(p) != kPieceEnd; p = nextPiece(p))
    at += pieceLength(p);
  return at;
}

int32_t docRead(TextDoc* doc, char* buffer, int32_t count) {
  if (doc->changedOnDisk || count < 0 || !doc->tableStart) return -1;
  if (count == 0) return 0;
  const int32_t start = docTell(doc);
  uint8_t* p = doc->curPiece;
  int32_t off = doc->pieceOffset, done = 0;
  uint8_t* prev = nullptr;
  bool first = true, inlined = false;
  while (done < count && pieceTag(p) != kPieceEnd) {
    const int32_t len = pieceLength(p);
    const int32_t n = len - off < count - done ? len - off : count - done;
    char* out = buffer + done;
    uint8_t* following = nullptr;
    bool appended = false;
    if (pieceTag(p) >= 0) {
      std::memcpy(out, p + 2 + off, static_cast<size_t>(n));
    } else {
      const int fd = backingFile(doc);
      if (fd < 0 || !docReadFull(fd, int64_t{fileOffset(p)} + off, out, static_cast<size_t>(n))) {
        docSeek(doc, start);
        return -1;
      }
      const bool last = pieceTag(nextPiece(p)) == kPieceEnd;
      if (off == 0 && n == len && len <= 10 && !(last && first)) {
        following = inlinePiece(doc, p, prev, out, &appended);
        inlined = inlined || following;
      }
    }
    done += n;
    first = false;
    if (off + n < len) break;
    if (following) {
      // Appended to the piece before, that one stays the piece passed.
      if (!appended) prev = p;
      p = following;
    } else {
      prev = p;
      p = nextPiece(p);
    }
    off = 0;
  }
  // The table moved under the old position: it is taken again by offset.
  doc->curPiece = doc->tableStart;
  doc->pieceOffset = 0;
  if (inlined) docMergePieces(doc);
  docSeek(doc, start + done);
  return done;
}

int32_t docReadAt(TextDoc* doc, int32_t offset, char* buffer, int32_t count) {
  docSeek(doc, offset);
  return docRead(doc, buffer, count);
}

int docStoreInsert(TextDoc* doc, const char* bytes, int32_t count) {
  if ((doc->flags & kDocReadOnly) || count < 0 || !doc->tableStart) return -1;
  if (count == 0) return 0;
  int32_t at = docTell(doc);
  if (int64_t{docLength(doc)} + count > INT32_MAX) {
    errno = EFBIG;
    return -1;
  }
  doc->flags |= kDocModified;
  if (!makeGap(doc)) return -1;
  while (count > 0) {
    if (pieceTag(doc->curPiece) == kPieceInlineMax) {
      if (tableFree(doc) < 2) {
        if (!relieveTable(doc, count + 12, at) || !makeGap(doc)) return -1;
        continue;
      }
      splitInline(doc);
    }
    uint8_t* p = doc->curPiece;
    int32_t room = tableFree(doc);
    if (room > count) room = count;
    if (room > kPieceInlineMax - pieceTag(p)) room = kPieceInlineMax - pieceTag(p);
    if (room == 0) {
      if (!relieveTable(doc, count + 12, at) || !makeGap(doc)) return -1;
      continue;
    }
    uint8_t* point = p + 2 + doc->pieceOffset;
    shiftTable(doc, point, room);
    std::memcpy(point, bytes, static_cast<size_t>(room));
    setPieceTag(p, static_cast<int16_t>(pieceTag(p) + room));
    doc->pieceOffset += room;
    bytes += room;
    count -= room;
    at += room;
  }
  return 0;
}

int docStoreDelete(TextDoc* doc, int32_t count, int32_t* deleted) {
  if (deleted) *deleted = 0;
  if ((doc->flags & kDocReadOnly) || count < 0 || !doc->tableStart) return -1;
  doc->flags |= kDocModified;
  int32_t left = count, gone = 0;
  bool removed = false;
  while (left > 0 && pieceTag(doc->curPiece) != kPieceEnd) {
    uint8_t* p = doc->curPiece;
    const int32_t off = doc->pieceOffset, len = pieceLength(p);
    const int32_t e = len - off < left ? len - off : left;
    const bool file = pieceTag(p) == kPieceFile;
    if (e == 0) {
      doc->curPiece = nextPiece(p);
      doc->pieceOffset = 0;
      continue;
    }
    if (off == 0 && e == len) {
      shiftTable(doc, p, -pieceSize(p));
      removed = true;
    } else if (off == 0) {
      if (file) {
        writeFilePiece(p, fileOffset(p) + e, len - e);
      } else {
        shiftTable(doc, p + 2, -e);
        setPieceTag(p, static_cast<int16_t>(len - e));
      }
    } else if (off + e < len) {
      if (!file) {
        shiftTable(doc, p + 2 + off, -e);
        setPieceTag(p, static_cast<int16_t>(len - e));
      } else {
        if (tableFree(doc) < 10) {
          if (!relieveTable(doc, 12, docTell(doc))) {
            if (deleted) *deleted = gone;
            return -1;
          }
          continue;
        }
        shiftTable(doc, p + 10, 10);
        writeFilePiece(p, fileOffset(p), off);
        writeFilePiece(p + 10, fileOffset(p) + off + e, len - off - e);
        doc->curPiece = p + 10;
        doc->pieceOffset = 0;
      }
    } else {
      if (file) {
        writeFilePiece(p, fileOffset(p), off);
      } else {
        shiftTable(doc, p + 2 + off, -e);
        setPieceTag(p, static_cast<int16_t>(off));
      }
      doc->curPiece = nextPiece(p);
      doc->pieceOffset = 0;
    }
    left -= e;
    gone += e;
  }
  if (removed) docMergePieces(doc);
  if (deleted) *deleted = gone;
  return 0;
}

int32_t docMergePieces(TextDoc* doc) {
  const int32_t at = docTell(doc);
  uint8_t* p = doc->tableStart;
  while (pieceTag(p) != kPieceEnd) {
    uint8_t* q = nextPiece(p);
    const int16_t a = pieceTag(p), b = pieceTag(q);
    if (a == kPieceFile && b == kPieceFile && fileOffset(p) + pieceLength(p) == fileOffset(q)) {
      writeFilePiece(p, fileOffset(p), pieceLength(p) + pieceLength(q));
      shiftTable(doc, q, -10);
    } else if (a >= 0 && b >= 0 && a + b <= kPieceInlineMax) {
      shiftTable(doc, q, -2);
      setPieceTag(p, static_cast<int16_t>(a + b));
    } else {
      p = q;
    }
  }
  docSeek(doc, at);
  return at;
}

void docResetTable(TextDoc* doc, int32_t length) {
  uint8_t* p = doc->tableStart;
  if (!p) return;
  if (length > 0) {
    writeFilePiece(p, 0, length);
    p += 10;
  }
  setPieceTag(p, kPieceEnd);
  doc->tableEnd = p + 2;
  doc->curPiece = doc->tableStart;
  doc->pieceOffset = 0;
  if (!(doc->flags & kDocDecoded)) doc->flags &= ~kDocModified;
}

void docAttachTable(TextDoc* doc, uint8_t* table, int32_t capacity) {
  if (!(doc->flags & kDocDetached)) return;
  doc->tableStart = doc->tableEnd = table;
  doc->tableCapacity = capacity;
  doc->flags &= ~kDocDetached;
  docResetFromFile(doc);
}

bool docIsModified(TextDoc* doc) {
  if (doc->flags & kDocDecoded) return doc->flags & kDocModified;
  return doc->flags & (kDocModified | kDocSwapped);
}

std::string docTableText(TextDoc* doc) {
  std::string out;
  if (!doc->tableStart) return out;
  for (uint8_t* p = doc->tableStart;; p = nextPiece(p)) {
    if (!out.empty()) out += ' ';
    const int16_t t = pieceTag(p);
    if (t == kPieceEnd) return out + "E";
    if (t >= 0)
      out += "I" + std::to_string(t);
    else
      out += "F" + std::to_string(fileOffset(p)) + ":" + std::to_string(pieceLength(p));
  }
}
