// The blob stream engine: the tail area of the record buffer as a window on
// the blob, loaded and written back through the holder's chunk operations.
#include "btrv/blobstream.h"

#include <algorithm>
#include <cstring>

namespace {

// Stores the low byte first whatever the host's order or the alignment: 0x80000001 becomes 01 00
// 00 80.
void put32(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char* at) {
  // The top byte is widened before its shift, because a value of 0x80 or more shifted by 24 does
  // not fit a signed int.
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// In the header, byte 0 is the kind, bytes 1 to 4 are the size and byte 5 is the type.
uint32_t blobSize(const BtrvBlobState* b) { return get32(b->header + 1); }
void setBlobSize(BtrvBlobState* b, uint32_t size) { put32(b->header + 1, size); }

uint32_t dataStart(const BlobChunks& io) { return io.fixedLen() + kBtrvBlobHeaderLen; }
bool isOpen(const BtrvBlobState* b) { return b->mode != kBtrvBlobClosed; }
bool writing(const BtrvBlobState* b) {
  return b->mode == kBtrvBlobWrite || b->mode == kBtrvBlobReadWrite;
}
bool reading(const BtrvBlobState* b) {
  return b->mode == kBtrvBlobRead || b->mode == kBtrvBlobReadWrite;
}

uint32_t loaded(const BtrvBlobState* b) { return static_cast<uint32_t>(b->loadedEnd - b->start); }
// The position is not stored but derived: with bufferOffset 100 and current 20 bytes past start it
// is 120. Code that moves either one moves the position.
uint32_t tellOf(const BtrvBlobState* b) {
  return b->bufferOffset + static_cast<uint32_t>(b->current - b->start);
}

// A window of 0, or one not below the capacity, means the whole area.
uint32_t span(const BtrvBlobState* b) {
  return static_cast<uint32_t>(b->window > 0 && b->window < b->capacity ? b->window : b->capacity);
}

// Leaves bufferOffset alone, so the position becomes bufferOffset itself; callers set the offset
// they want.
void emptyBuffer(BtrvBlobState* b) {
  b->current = b->loadedEnd = b->start;
  b->needsFill = 1;
  b->dirty = 0;
}

// The header goes to the record only when its kind changes.
int32_t setKind(BtrvBlobState* b, BlobChunks& io, uint8_t kind) {
  // The whole header is written, so size and type travel with a change of kind. Changes to them in
  // between stay in memory until the next such write.
  if (b->header[0] == kind) return 0;
  b->header[0] = kind;
  return io.put(io.fixedLen(), kBtrvBlobHeaderLen, b->header);
}

int32_t load(BtrvBlobState* b, BlobChunks& io) {
  uint32_t got = 0;
  const int32_t status = io.get(dataStart(io) + b->bufferOffset, span(b), b->start, &got);
  b->current = b->start;
  // After an error, or when nothing came, loadedEnd equals start, which the read loop takes as a
  // reason to stop.
  b->loadedEnd = b->start + (status == 0 ? std::min(got, span(b)) : 0);
  b->needsFill = 0;
  return status;
}

// Writes the buffer up to end when it is dirty; the buffer is empty
// afterwards and its offset has moved past the part.
int32_t flushTo(BtrvBlobState* b, BlobChunks& io, unsigned char* end) {
  const auto part = static_cast<uint32_t>(end - b->start);
  int32_t status = 0;
  if (part > 0 && b->dirty) {
    // The kind changes before any data is written. If the work is cut off halfway, the next open
    // does not find a complete blob and resets it.
    status = setKind(b, io, kBtrvBlobBeingWritten);
    if (status == 0) status = io.put(dataStart(io) + b->bufferOffset, part, b->start);
    // The buffer stays dirty and in place after a failure, so no buffered bytes are dropped here.
    if (status != 0) return status;
  }
  b->bufferOffset += part;
  emptyBuffer(b);
  return 0;
}

// Leaves the position at loadedEnd. A caller whose current may stand lower has to restore the
// position itself, as the window change does.
int32_t flush(BtrvBlobState* b, BlobChunks& io) { return flushTo(b, io, b->loadedEnd); }

// Makes the record's tail an empty blob of the kind.
int32_t resetBlob(BtrvBlobState* b, BlobChunks& io, uint8_t kind) {
  std::memset(b->header, 0, sizeof b->header);
  int32_t status = setKind(b, io, kind);
  if (status == 0) status = io.truncateAt(dataStart(io));
  return status;
}

constexpr uint32_t kRandomChunk = 0x80000001;
constexpr uint32_t kTruncateChunk = 0x80000004;

// Subfunction, chunk count 1, offset, length, data address.
void putChunkBody(unsigned char* r, uint32_t offset, uint32_t length, const void* data) {
  // The address always takes 64 bits, low half first, even where pointers are narrower.
  const auto at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
  put32(r, kRandomChunk);
  put32(r + 4, 1);
  put32(r + 8, offset);
  put32(r + 12, length);
  put32(r + 16, static_cast<uint32_t>(at));
  put32(r + 20, static_cast<uint32_t>(at >> 32));
}

}  // namespace

void blobGetRequest(unsigned char (&r)[kBlobGetChunkLen], int32_t savedPos, uint32_t offset,
                    uint32_t length, void* to) {
  put32(r, static_cast<uint32_t>(savedPos));
  putChunkBody(r + 4, offset, length, to);
}

void blobPutRequest(unsigned char (&r)[kBlobPutChunkLen], uint32_t offset, uint32_t length,
                    const void* from) {
  putChunkBody(r, offset, length, from);
}

void blobTruncateRequest(unsigned char (&r)[kBlobTruncateLen], uint32_t offset) {
  put32(r, kTruncateChunk);
  put32(r + 4, offset);
}

void blobStateInit(BtrvBlobState* b, unsigned char* buffer, int32_t bufferLen, int32_t fixedLen) {
  std::memset(b, 0, sizeof *b);
  b->mode = kBtrvBlobClosed;
  // With a buffer of 4096 and a fixed part of 100 the area is 3996 bytes. The result may be zero
  // or negative, which blobStreamOpen refuses. The buffer is borrowed and must outlive the state.
  b->capacity = bufferLen - fixedLen;
  b->start = buffer + fixedLen;
  b->loadedEnd = b->current = b->start;
  b->needsFill = 1;
}

int32_t blobStreamOpen(BtrvBlobState* b, BlobChunks& io, int32_t mode) {
  if (mode < kBtrvBlobRead || mode > kBtrvBlobReadWrite || b->capacity <= 0) return kBlobRefused;
  b->bufferOffset = 0;
  emptyBuffer(b);
  // The mode is set only after every step has worked, so a failed open leaves the stream closed.
  b->mode = kBtrvBlobClosed;
  if (int32_t status = io.takePosition(); status != 0) return status;
  int32_t status = 0;
  if (mode == kBtrvBlobWrite) {
    status = resetBlob(b, io, kBtrvBlobBeingWritten);
  } else {
    uint32_t got = 0;
    status = io.get(io.fixedLen(), kBtrvBlobHeaderLen, b->header, &got);
    // A short header or a blob not marked complete is replaced by an empty one. This happens in
    // read mode too, so opening for reading can write to the record.
    if (status == 0 && (got != kBtrvBlobHeaderLen || b->header[0] != kBtrvBlobComplete))
      status = resetBlob(b, io, kBtrvBlobComplete);
  }
  if (status == 0) b->mode = mode;
  return status;
}

int32_t blobStreamClose(BtrvBlobState* b, BlobChunks& io) {
  int32_t status = 0;
  if (writing(b)) {
    status = flush(b, io);
    // Marking the blob complete comes after the data and carries the final size into the record. A
    // failed flush skips it, yet the stream still closes.
    if (status == 0) status = setKind(b, io, kBtrvBlobComplete);
  }
  b->mode = kBtrvBlobClosed;
  return status;
}

int32_t blobStreamRead(BtrvBlobState* b, BlobChunks& io, void* to, uint32_t length) {
  if (!isOpen(b)) return kBlobRefused;
  if (!reading(b) || blobSize(b) == 0) return 0;
  auto* out = static_cast<unsigned char*>(to);
  uint32_t done = 0;
  // Errors inside the loop only end it; the caller sees them as a count smaller than length.
  while (done < length && tellOf(b) < blobSize(b)) {
    // The bypass needs a used-up, clean buffer; otherwise buffered bytes would be skipped or
    // unwritten ones missed.
    if (b->current == b->loadedEnd && !b->dirty && length - done >= span(b)) {
      // Straight into the caller's memory.
      const uint32_t at = tellOf(b);
      const uint32_t want = std::min(length - done, blobSize(b) - at);
      uint32_t got = 0;
      if (io.get(dataStart(io) + at, want, out + done, &got) != 0 || got == 0) break;
      got = std::min(got, want);
      b->bufferOffset = at + got;
      emptyBuffer(b);
      done += got;
      continue;
    }
    // The test for an empty load also prevents an endless loop when the record holds fewer bytes
    // than the header's size claims.
    if (b->needsFill && (load(b, io) != 0 || b->loadedEnd == b->start)) break;
    const uint32_t avail =
        std::min(static_cast<uint32_t>(b->loadedEnd - b->current), blobSize(b) - tellOf(b));
    // The loop condition rules out the blob's end, so the buffer is used up. Flushing writes it if
    // dirty and moves the offset past it, and the next round loads the following part.
    if (avail == 0) {
      if (flush(b, io) != 0) break;
      continue;
    }
    const uint32_t n = std::min(avail, length - done);
    std::memcpy(out + done, b->current, n);
    b->current += n;
    done += n;
  }
  return static_cast<int32_t>(done);
}

int32_t blobStreamWrite(BtrvBlobState* b, BlobChunks& io, const void* from, uint32_t length) {
  if (!isOpen(b)) return kBlobRefused;
  if (!writing(b)) return 0;
  const auto* in = static_cast<const unsigned char*>(from);
  unsigned char* const areaEnd = b->start + span(b);
  uint32_t done = 0;
  while (done < length) {
    // With a span of 1000 and 400 dirty bytes buffered, a write of 2500 first fills the other 600
    // and flushes; the remaining 1900 then go out here in one put.
    if (!b->dirty && length - done >= span(b)) {
      // Straight from the caller's memory; buffered bytes past the
      // position are stale after it.
      const uint32_t at = tellOf(b);
      const uint32_t n = length - done;
      if (setKind(b, io, kBtrvBlobBeingWritten) != 0 ||
          io.put(dataStart(io) + at, n, in + done) != 0)
        break;
      b->bufferOffset = at + n;
      emptyBuffer(b);
      done += n;
      // The size only grows here, since overwriting bytes in the middle must not shorten the blob.
      setBlobSize(b, std::max(blobSize(b), b->bufferOffset));
      continue;
    }
    if (b->needsFill) {
      // Write mode needs no load: its open emptied the blob and seeking is refused, so nothing
      // lies ahead of the position. Read-write mode loads, so that bytes after the written ones
      // stay readable in the buffer.
      if (b->mode == kBtrvBlobWrite) {
        b->needsFill = 0;
      } else if (load(b, io) != 0) {
        break;
      }
    }
    if (b->current == areaEnd) {
      if (flush(b, io) != 0) break;
      continue;
    }
    const uint32_t n = std::min(static_cast<uint32_t>(areaEnd - b->current), length - done);
    std::memcpy(b->current, in + done, n);
    b->current += n;
    // Overwriting loaded bytes keeps loadedEnd, so the rest of them still belongs to the buffer.
    b->loadedEnd = std::max(b->loadedEnd, b->current);
    b->dirty = 1;
    done += n;
    setBlobSize(b, std::max(blobSize(b), tellOf(b)));
  }
  return static_cast<int32_t>(done);
}

int32_t blobStreamSeek(BtrvBlobState* b, BlobChunks& io, uint32_t to) {
  if (!reading(b) || to > blobSize(b)) return kBlobRefused;
  // A target inside the buffer only moves current and keeps dirty bytes unwritten. With
  // bufferOffset 100 and 50 bytes loaded, 100 to 150 qualify, the end included.
  if (!b->needsFill && to >= b->bufferOffset && to <= b->bufferOffset + loaded(b)) {
    b->current = b->start + (to - b->bufferOffset);
    return 0;
  }
  if (b->dirty)
    if (int32_t status = flush(b, io); status != 0) return status;
  emptyBuffer(b);
  b->bufferOffset = to;
  return 0;
}

int32_t blobStreamTell(const BtrvBlobState* b, uint32_t* position) {
  if (!isOpen(b)) return kBlobRefused;
  if (position) *position = tellOf(b);
  return 0;
}

int32_t blobStreamSize(const BtrvBlobState* b, uint32_t* size) {
  if (!isOpen(b)) return kBlobRefused;
  if (size) *size = blobSize(b);
  return 0;
}

int32_t blobStreamSetType(BtrvBlobState* b, uint8_t type) {
  if (!isOpen(b)) return kBlobRefused;
  // Changes the header in memory only; setKind writes it out at the next change of kind.
  b->header[5] = type;
  return 0;
}

int32_t blobStreamSetWindow(BtrvBlobState* b, BlobChunks& io, int32_t size) {
  int32_t status = 0;
  if (isOpen(b)) {
    // The position is saved because flush moves it to loadedEnd. The buffer is emptied because its
    // bytes may exceed the new window.
    const uint32_t at = tellOf(b);
    if (b->dirty) status = flush(b, io);
    if (status != 0) return status;
    b->bufferOffset = at;
    emptyBuffer(b);
  }
  b->window = size <= 0 || size >= b->capacity ? 0 : size;
  return 0;
}

int32_t blobStreamWindow(const BtrvBlobState* b) { return static_cast<int32_t>(span(b)); }

int32_t blobStreamTruncate(BtrvBlobState* b, BlobChunks& io) {
  if (!writing(b)) return kBlobRefused;
  const uint32_t at = tellOf(b);
  // Only bytes before the position are written, as the rest is cut anyway. With bufferOffset 100,
  // current at 20 and loadedEnd at 50, 20 bytes go out and the blob ends at 120.
  int32_t status = flushTo(b, io, b->current);
  // Needed here as well, because flushTo leaves the kind alone when it has nothing to write.
  if (status == 0) status = setKind(b, io, kBtrvBlobBeingWritten);
  if (status == 0) status = io.truncateAt(dataStart(io) + at);
  if (status != 0) return status;
  setBlobSize(b, at);
  b->bufferOffset = at;
  emptyBuffer(b);
  return 0;
}
