// The record tail stream: chunks of the current record through the file
// layer's calls, and the stream kept in the tail area of the record
// buffer.
#include "btrv/btrvblob.h"

#include <algorithm>
#include <cstring>

#include "btrv/btrvfileop.h"
#include "btrv/btrvthread.h"

namespace {

// The same value as kBlobRefused, so a caller cannot tell a file without a stream from a refused
// request by the result alone.
constexpr int32_t kNoStream = -1;

// The stream of the file, when it has one.
BtrvBlobState* stream(BtrvFile* file) { return file ? btrvResolveAlias(file)->blob : nullptr; }

// The file layer's chunk operations on the file's current record.
class FileChunks final : public BlobChunks {
 public:
  // Resolving the alias here makes the chunks go to the same file object that stream() took the
  // state from. The file must not be null; the callers below make sure of that by returning first
  // when stream() finds nothing.
  explicit FileChunks(BtrvFile* file) : file_(btrvResolveAlias(file)) {}
  uint32_t fixedLen() const override { return static_cast<uint32_t>(file_->fixedLen); }
  // The gets address the record by the file's savedPos, so the position has to be taken before the
  // first of them.
  int32_t takePosition() override { return btrvGetPos(file_); }
  int32_t get(uint32_t offset, uint32_t length, void* to, uint32_t* got) override {
    return btrvBlobGetChunk(file_, offset, length, to, got);
  }
  int32_t put(uint32_t offset, uint32_t length, const void* from) override {
    return btrvBlobPutChunk(file_, offset, length, from);
  }
  int32_t truncateAt(uint32_t offset) override { return btrvBlobTruncateAt(file_, offset); }

 private:
  BtrvFile* file_;
};

}  // namespace

int32_t btrvBlobGetChunk(BtrvFile* file, uint32_t offset, uint32_t length, void* to,
                         uint32_t* got) {
  if (!file) return btrvNoFile(kBtrvOpGetDirect);
  file = btrvResolveAlias(file);
  unsigned char request[kBlobGetChunkLen];
  // The request carries the address of the caller's memory, so the chunk's bytes are meant for
  // that address and not for this small array.
  blobGetRequest(request, file->savedPos, offset, length, to);
  // The length passed must cover the request itself: a 10-byte chunk passes 28, a 512-byte chunk
  // passes 512. After the call the same variable is taken as the number of bytes read.
  uint32_t len = std::max(length, kBlobGetChunkLen);
  int32_t status = btrvFileCallWith(file, kBtrvOpGetDirect,
                                    {request, &len, file->key, file->keyLen, kBlobChunkKey});
  // Reading past the end is an ordinary end of data here. The length is cleared as well, since
  // otherwise *got could report bytes that were not read.
  if (status == kBlobBeyondEnd) {
    status = 0;
    len = 0;
  }
  if (got) *got = status == 0 ? len : 0;
  return status;
}

int32_t btrvBlobPutChunk(BtrvFile* file, uint32_t offset, uint32_t length, const void* from) {
  if (!file) return btrvNoFile(kBtrvOpUpdateChunk);
  file = btrvResolveAlias(file);
  unsigned char request[kBlobPutChunkLen];
  blobPutRequest(request, offset, length, from);
  // Only the request's own length is passed; the chunk's length and address travel inside it.
  // Unlike a get, a put reports no byte count, just the status.
  uint32_t len = kBlobPutChunkLen;
  // A negative key number is raised to 0 before it is sent; others go unchanged.
  return btrvFileCallWith(file, kBtrvOpUpdateChunk,
                          {request, &len, file->key, file->keyLen, std::max(file->keyNum, 0)});
}

int32_t btrvBlobTruncateAt(BtrvFile* file, uint32_t offset) {
  if (!file) return btrvNoFile(kBtrvOpUpdateChunk);
  file = btrvResolveAlias(file);
  unsigned char request[kBlobTruncateLen];
  blobTruncateRequest(request, offset);
  uint32_t len = sizeof request;
  const int32_t status =
      btrvFileCallWith(file, kBtrvOpUpdateChunk,
                       {request, &len, file->key, file->keyLen, std::max(file->keyNum, 0)});
  return status == kBlobBeyondEnd ? 0 : status;
}

// The adapter lives for this one call, while mode, position and pending bytes stay in the file's
// BtrvBlobState between calls. The other stream calls below follow the same pattern.
int32_t btrvBlobOpen(BtrvFile* file, int32_t mode) {
  BtrvBlobState* b = stream(file);
  if (!b) return kNoStream;
  FileChunks io(file);
  return blobStreamOpen(b, io, mode);
}

int32_t btrvBlobClose(BtrvFile* file) {
  BtrvBlobState* b = stream(file);
  if (!b) return kNoStream;
  FileChunks io(file);
  return blobStreamClose(b, io);
}

// A negative result means there is no stream; otherwise it is the engine's byte count, so callers
// should compare it with the length they asked for.
int32_t btrvBlobRead(BtrvFile* file, void* to, uint32_t length) {
  BtrvBlobState* b = stream(file);
  if (!b) return kNoStream;
  FileChunks io(file);
  return blobStreamRead(b, io, to, length);
}

int32_t btrvBlobWrite(BtrvFile* file, const void* from, uint32_t length) {
  BtrvBlobState* b = stream(file);
  if (!b) return kNoStream;
  FileChunks io(file);
  return blobStreamWrite(b, io, from, length);
}

int32_t btrvBlobSeek(BtrvFile* file, const uint32_t* position) {
  BtrvBlobState* b = stream(file);
  if (!b) return kNoStream;
  FileChunks io(file);
  return blobStreamSeek(b, io, position ? *position : 0);
}

// Tell, size and type work on the state in memory alone, so they need no chunk adapter and send
// nothing to the record manager.
int32_t btrvBlobTell(BtrvFile* file, uint32_t* position) {
  BtrvBlobState* b = stream(file);
  return b ? blobStreamTell(b, position) : kNoStream;
}

int32_t btrvBlobSize(BtrvFile* file, uint32_t* size) {
  BtrvBlobState* b = stream(file);
  return b ? blobStreamSize(b, size) : kNoStream;
}

int32_t btrvBlobSetType(BtrvFile* file, uint8_t type) {
  BtrvBlobState* b = stream(file);
  return b ? blobStreamSetType(b, type) : kNoStream;
}

int32_t btrvBlobTruncate(BtrvFile* file) {
  BtrvBlobState* b = stream(file);
  if (!b) return kNoStream;
  FileChunks io(file);
  return blobStreamTruncate(b, io);
}
