// The record tail stream: chunks of the current record through the file
// layer's calls, and the stream kept in the tail area of the record
// buffer.
#include "btrv/btrvblob.h"

#include <algorithm>
#include <cstring>

#include "btrv/btrvfileop.h"
#include "btrv/btrvthread.h"

namespace {

constexpr int32_t kChunkKey = -2;
constexpr int32_t kBeyondEnd = 103;
constexpr uint32_t kRandomChunk = 0x80000001;
constexpr uint32_t kTruncateChunk = 0x80000004;
constexpr uint32_t kGetChunkLen = 28;
constexpr uint32_t kPutChunkLen = 24;
constexpr int32_t kNoStream = -1;

void put32(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* at, uint64_t v) {
  put32(at, static_cast<uint32_t>(v));
  put32(at + 4, static_cast<uint32_t>(v >> 32));
}
uint32_t get32(const unsigned char* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint32_t blobSize(const BtrvBlobState* b) { return get32(b->header + 1); }
void setBlobSize(BtrvBlobState* b, uint32_t size) { put32(b->header + 1, size); }

uint32_t fixedLen(const BtrvFile* file) { return static_cast<uint32_t>(file->fixedLen); }
uint32_t dataStart(const BtrvFile* file) { return fixedLen(file) + kBtrvBlobHeaderLen; }

// The stream of the file, when it has one; open only when asked.
BtrvBlobState* stream(BtrvFile* file, bool open) {
  if (!file) return nullptr;
  BtrvBlobState* b = btrvResolveAlias(file)->blob;
  return b && (!open || b->mode != kBtrvBlobClosed) ? b : nullptr;
}

uint32_t loaded(const BtrvBlobState* b) { return static_cast<uint32_t>(b->loadedEnd - b->start); }
uint32_t tellOf(const BtrvBlobState* b) {
  return b->bufferOffset + static_cast<uint32_t>(b->current - b->start);
}

void emptyBuffer(BtrvBlobState* b) {
  b->current = b->loadedEnd = b->start;
  b->needsFill = 1;
  b->dirty = 0;
}

// The header goes to the record only when its kind changes.
int32_t setKind(BtrvFile* file, BtrvBlobState* b, uint8_t kind) {
  if (b->header[0] == kind) return 0;
  b->header[0] = kind;
  return btrvBlobPutChunk(file, fixedLen(file), kBtrvBlobHeaderLen, b->header);
}

int32_t load(BtrvFile* file, BtrvBlobState* b) {
  uint32_t got = 0;
  const int32_t status = btrvBlobGetChunk(file, dataStart(file) + b->bufferOffset,
                                          static_cast<uint32_t>(b->capacity), b->start, &got);
  b->current = b->start;
  b->loadedEnd = b->start + (status == 0 ? got : 0);
  b->needsFill = 0;
  return status;
}

// Writes the buffer up to end when it is dirty; the buffer is empty
// afterwards and its offset has moved past the part.
int32_t flushTo(BtrvFile* file, BtrvBlobState* b, unsigned char* end) {
  const auto part = static_cast<uint32_t>(end - b->start);
  int32_t status = 0;
  if (part > 0 && b->dirty) {
    status = setKind(file, b, kBtrvBlobBeingWritten);
    if (status == 0)
      status = btrvBlobPutChunk(file, dataStart(file) + b->bufferOffset, part, b->start);
    if (status != 0) return status;
  }
  b->bufferOffset += part;
  emptyBuffer(b);
  return 0;
}

int32_t flush(BtrvFile* file, BtrvBlobState* b) { return flushTo(file, b, b->loadedEnd); }

// Makes the record's tail an empty blob of the kind.
int32_t resetBlob(BtrvFile* file, BtrvBlobState* b, uint8_t kind) {
  std::memset(b->header, 0, sizeof b->header);
  int32_t status = setKind(file, b, kind);
  if (status == 0) status = btrvBlobTruncateAt(file, dataStart(file));
  return status;
}

}  // namespace

int32_t btrvBlobGetChunk(BtrvFile* file, uint32_t offset, uint32_t length, void* to,
                         uint32_t* got) {
  if (!file) return btrvNoFile(kBtrvOpGetDirect);
  file = btrvResolveAlias(file);
  unsigned char request[kGetChunkLen];
  put32(request, static_cast<uint32_t>(file->savedPos));
  put32(request + 4, kRandomChunk);
  put32(request + 8, 1);
  put32(request + 12, offset);
  put32(request + 16, length);
  put64(request + 20, reinterpret_cast<uintptr_t>(to));
  uint32_t len = std::max(length, kGetChunkLen);
  int32_t status =
      btrvFileCallWith(file, kBtrvOpGetDirect, {request, &len, file->key, file->keyLen, kChunkKey});
  if (status == kBeyondEnd) {
    status = 0;
    len = 0;
  }
  if (got) *got = status == 0 ? len : 0;
  return status;
}

int32_t btrvBlobPutChunk(BtrvFile* file, uint32_t offset, uint32_t length, const void* from) {
  if (!file) return btrvNoFile(kBtrvOpUpdateChunk);
  file = btrvResolveAlias(file);
  unsigned char request[kPutChunkLen];
  put32(request, kRandomChunk);
  put32(request + 4, 1);
  put32(request + 8, offset);
  put32(request + 12, length);
  put64(request + 16, reinterpret_cast<uintptr_t>(from));
  uint32_t len = kPutChunkLen;
  return btrvFileCallWith(file, kBtrvOpUpdateChunk,
                          {request, &len, file->key, file->keyLen, std::max(file->keyNum, 0)});
}

int32_t btrvBlobTruncateAt(BtrvFile* file, uint32_t offset) {
  if (!file) return btrvNoFile(kBtrvOpUpdateChunk);
  file = btrvResolveAlias(file);
  unsigned char request[8];
  put32(request, kTruncateChunk);
  put32(request + 4, offset);
  uint32_t len = sizeof request;
  const int32_t status =
      btrvFileCallWith(file, kBtrvOpUpdateChunk,
                       {request, &len, file->key, file->keyLen, std::max(file->keyNum, 0)});
  return status == kBeyondEnd ? 0 : status;
}

int32_t btrvBlobOpen(BtrvFile* file, int32_t mode) {
  BtrvBlobState* b = stream(file, false);
  if (!b || mode < kBtrvBlobRead || mode > kBtrvBlobReadWrite) return kNoStream;
  file = btrvResolveAlias(file);
  b->bufferOffset = 0;
  emptyBuffer(b);
  b->mode = kBtrvBlobClosed;
  if (int32_t status = btrvGetPos(file); status != 0) return status;
  int32_t status = 0;
  if (mode == kBtrvBlobWrite) {
    status = resetBlob(file, b, kBtrvBlobBeingWritten);
  } else {
    uint32_t got = 0;
    status = btrvBlobGetChunk(file, fixedLen(file), kBtrvBlobHeaderLen, b->header, &got);
    if (status == 0 && (got != kBtrvBlobHeaderLen || b->header[0] != kBtrvBlobComplete))
      status = resetBlob(file, b, kBtrvBlobComplete);
  }
  if (status == 0) b->mode = mode;
  return status;
}

int32_t btrvBlobClose(BtrvFile* file) {
  BtrvBlobState* b = stream(file, false);
  if (!b) return kNoStream;
  file = btrvResolveAlias(file);
  int32_t status = 0;
  if (b->mode == kBtrvBlobWrite || b->mode == kBtrvBlobReadWrite) {
    status = flush(file, b);
    if (status == 0) status = setKind(file, b, kBtrvBlobComplete);
  }
  b->mode = kBtrvBlobClosed;
  return status;
}

int32_t btrvBlobRead(BtrvFile* file, void* to, uint32_t length) {
  BtrvBlobState* b = stream(file, true);
  if (!b) return kNoStream;
  file = btrvResolveAlias(file);
  if (b->mode == kBtrvBlobWrite || blobSize(b) == 0) return 0;
  auto* out = static_cast<unsigned char*>(to);
  uint32_t done = 0;
  while (done < length && tellOf(b) < blobSize(b)) {
    if (b->needsFill && (load(file, b) != 0 || b->loadedEnd == b->start)) break;
    const uint32_t avail =
        std::min(static_cast<uint32_t>(b->loadedEnd - b->current), blobSize(b) - tellOf(b));
    if (avail == 0) {
      if (flush(file, b) != 0) break;
      continue;
    }
    const uint32_t n = std::min(avail, length - done);
    std::memcpy(out + done, b->current, n);
    b->current += n;
    done += n;
  }
  return static_cast<int32_t>(done);
}

int32_t btrvBlobWrite(BtrvFile* file, const void* from, uint32_t length) {
  BtrvBlobState* b = stream(file, true);
  if (!b) return kNoStream;
  file = btrvResolveAlias(file);
  if (b->mode != kBtrvBlobWrite && b->mode != kBtrvBlobReadWrite) return 0;
  const auto* in = static_cast<const unsigned char*>(from);
  unsigned char* const areaEnd = b->start + b->capacity;
  uint32_t done = 0;
  while (done < length) {
    if (b->needsFill) {
      if (b->mode == kBtrvBlobWrite) {
        b->needsFill = 0;
      } else if (load(file, b) != 0) {
        break;
      }
    }
    if (b->current == areaEnd) {
      if (flush(file, b) != 0) break;
      continue;
    }
    const uint32_t n = std::min(static_cast<uint32_t>(areaEnd - b->current), length - done);
    std::memcpy(b->current, in + done, n);
    b->current += n;
    b->loadedEnd = std::max(b->loadedEnd, b->current);
    b->dirty = 1;
    done += n;
    setBlobSize(b, std::max(blobSize(b), tellOf(b)));
  }
  return static_cast<int32_t>(done);
}

int32_t btrvBlobSeek(BtrvFile* file, const uint32_t* position) {
  BtrvBlobState* b = stream(file, true);
  const uint32_t to = position ? *position : 0;
  if (!b || (b->mode != kBtrvBlobRead && b->mode != kBtrvBlobReadWrite) || to > blobSize(b))
    return kNoStream;
  file = btrvResolveAlias(file);
  if (!b->needsFill && to >= b->bufferOffset && to <= b->bufferOffset + loaded(b)) {
    b->current = b->start + (to - b->bufferOffset);
    return 0;
  }
  if (b->dirty)
    if (int32_t status = flush(file, b); status != 0) return status;
  emptyBuffer(b);
  b->bufferOffset = to;
  return 0;
}

int32_t btrvBlobTell(BtrvFile* file, uint32_t* position) {
  BtrvBlobState* b = stream(file, true);
  if (!b) return kNoStream;
  if (position) *position = tellOf(b);
  return 0;
}

int32_t btrvBlobSize(BtrvFile* file, uint32_t* size) {
  BtrvBlobState* b = stream(file, true);
  if (!b) return kNoStream;
  if (size) *size = blobSize(b);
  return 0;
}

int32_t btrvBlobSetType(BtrvFile* file, uint8_t type) {
  BtrvBlobState* b = stream(file, true);
  if (!b) return kNoStream;
  b->header[5] = type;
  return 0;
}

int32_t btrvBlobTruncate(BtrvFile* file) {
  BtrvBlobState* b = stream(file, true);
  if (!b || (b->mode != kBtrvBlobWrite && b->mode != kBtrvBlobReadWrite)) return kNoStream;
  file = btrvResolveAlias(file);
  const uint32_t at = tellOf(b);
  int32_t status = flushTo(file, b, b->current);
  if (status == 0) status = setKind(file, b, kBtrvBlobBeingWritten);
  if (status == 0) status = btrvBlobTruncateAt(file, dataStart(file) + at);
  if (status != 0) return status;
  setBlobSize(b, at);
  b->bufferOffset = at;
  emptyBuffer(b);
  return 0;
}
