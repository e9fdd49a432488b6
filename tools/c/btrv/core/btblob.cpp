// The blob stream of a table: the stream engine over the table's chunk
// operations, with the results of the record-access API.
#include <algorithm>

#include "btrv/core/btcoreop.h"
#include "btrv/core/btdatabase.h"

namespace {

// Runs a table's blob calls on the stream engine, which calls back through TableChunks when it has
// to fetch, store or cut part of the current record. The stream's state stays with the table, so
// the adapter holds only the table pointer and is built afresh on the stack for each call that may
// reach the record. A table without that state has no stream and is answered before the engine is
// reached. Chunk reads use the saved position, so takePosition has to come before get.
constexpr int32_t kRefused = -1;

// Chunk operations on the table's current record through the core's call.
class TableChunks final : public BlobChunks {
 public:
  explicit TableChunks(BtTable* t) : t_(t) {}
  uint32_t fixedLen() const override { return uint32_t(t_->fixedLen); }
  int32_t takePosition() override { return btGetPosition(t_, nullptr); }
  int32_t get(uint32_t offset, uint32_t length, void* to, uint32_t* got) override {
    unsigned char request[kBlobGetChunkLen];
    // The saved position picks the record to read, so it must belong to the current one; the
    // requests of put and truncateAt carry no position.
    blobGetRequest(request, t_->savedPos, offset, length, to);
    // One length serves the request going out and the data coming back, so it never drops below
    // the request's own: a 1-byte read still passes kBlobGetChunkLen.
    uint32_t len = std::max(length, kBlobGetChunkLen);
    const int32_t status = btCallTable(t_, {kBtrvOpGetDirect, 0, request, &len, t_->key, t_->keyLen,
                                            kBlobChunkKey, kBlobBeyondEnd});
    *got = status == 0 ? len : 0;
    return status;
  }
  int32_t put(uint32_t offset, uint32_t length, const void* from) override {
    unsigned char request[kBlobPutChunkLen];
    blobPutRequest(request, offset, length, from);
    uint32_t len = kBlobPutChunkLen;
    return btCallTable(t_, {kBtrvOpUpdateChunk, 0, request, &len, t_->key, t_->keyLen, keyNum()});
  }
  int32_t truncateAt(uint32_t offset) override {
    unsigned char request[kBlobTruncateLen];
    blobTruncateRequest(request, offset);
    uint32_t len = kBlobTruncateLen;
    // A cut beyond the end counts as done, as it does for get; put makes no such allowance, so its
    // status reaches the engine.
    return btCallTable(
        t_, {kBtrvOpUpdateChunk, 0, request, &len, t_->key, t_->keyLen, keyNum(), kBlobBeyondEnd});
  }

 private:
  // btCallTable sends the key number as it is, so the change of -1 to 0 has to happen here.
  int32_t keyNum() const { return t_->keyNum == -1 ? 0 : t_->keyNum; }
  BtTable* t_;
};

BtBlobState* stream(BtTable* t) { return t ? t->blob : nullptr; }

// Bytes moved, never a negative answer.
int32_t moved(int32_t n) { return n > 0 ? n : 0; }

}  // namespace

int32_t btBlobOpen(BtTable* t, int32_t mode) {
  BtBlobState* b = stream(t);
  if (!b) return kRefused;
  if (mode < kBtrvBlobRead || mode > kBtrvBlobReadWrite) return t->db->lastStatus;
  TableChunks io(t);
  return blobStreamOpen(b, io, mode);
}

int32_t btBlobClose(BtTable* t) {
  BtBlobState* b = stream(t);
  if (!b) return 0;
  TableChunks io(t);
  return blobStreamClose(b, io);
}

int32_t btBlobRead(BtTable* t, void* to, int32_t length) {
  BtBlobState* b = stream(t);
  // The sign is tested before the cast below, which would turn -1 into 4294967295 bytes.
  if (!b || length <= 0) return 0;
  TableChunks io(t);
  return moved(blobStreamRead(b, io, to, uint32_t(length)));
}

int32_t btBlobWrite(BtTable* t, const void* from, int32_t length) {
  BtBlobState* b = stream(t);
  if (!b || length <= 0) return 0;
  TableChunks io(t);
  return moved(blobStreamWrite(b, io, from, uint32_t(length)));
}

int32_t btBlobSeek(BtTable* t, int32_t offset) {
  BtBlobState* b = stream(t);
  if (!b || offset < 0) return kRefused;
  TableChunks io(t);
  return blobStreamSeek(b, io, uint32_t(offset));
}

int32_t btBlobTell(BtTable* t, int32_t* offset) {
  BtBlobState* b = stream(t);
  uint32_t at = 0;
  const int32_t status = b ? blobStreamTell(b, &at) : kRefused;
  // On failure the caller's variable keeps its old value.
  if (status == 0 && offset) *offset = int32_t(at);
  return status;
}

int32_t btBlobSize(BtTable* t, int32_t* size) {
  BtBlobState* b = stream(t);
  uint32_t n = 0;
  const int32_t status = b ? blobStreamSize(b, &n) : kRefused;
  if (status == 0 && size) *size = int32_t(n);
  return status;
}

int32_t btBlobSetAttr(BtTable* t, uint8_t attr) {
  BtBlobState* b = stream(t);
  return b ? blobStreamSetType(b, attr) : kRefused;
}

int32_t btBlobTruncate(BtTable* t) {
  BtBlobState* b = stream(t);
  if (!b) return kRefused;
  TableChunks io(t);
  return blobStreamTruncate(b, io);
}

int32_t btBlobSetBuffSize(BtTable* t, int32_t size) {
  BtBlobState* b = stream(t);
  if (!b) return kRefused;
  TableChunks io(t);
  return blobStreamSetWindow(b, io, size);
}
