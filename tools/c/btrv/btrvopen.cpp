// btrvOpenEx: a new BtrvFile over a record-manager open.
#include <string.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "btrv/btrvfileop.h"
#include "btrv/btrvthread.h"

namespace {

constexpr int32_t kStatusNoMemory = -1;
constexpr int32_t kStatusNotOpen = 3;
constexpr int32_t kStatusBadName = 11;
constexpr int32_t kStatusBadHandle = -14;
constexpr int32_t kNotAllocated = -2;
constexpr size_t kMinBuffer = 4;
constexpr size_t kOwnerMax = 8;

int32_t refuse(int32_t status, const char* name) {
  return btrvRefuseNamed(kBtrvOpOpen, status, name);
}

// The object with its buffers behind it: data (unless the caller gave
// one), three keys, the name.
BtrvFile* allocate(const char* name, size_t nameLen, uint32_t bufLen, uint32_t keyLen,
                   void* altData) {
  const size_t dataBytes = altData ? 0 : std::max<size_t>(bufLen, kMinBuffer);
  const size_t keyBytes = std::max<size_t>(keyLen, kMinBuffer);
  BtrvFile* file = btrvAllocFile(sizeof(BtrvFile) + dataBytes + 3 * keyBytes + nameLen + 1);
  if (!file) return nullptr;
  auto* p = reinterpret_cast<unsigned char*>(file + 1);
  file->data = altData ? altData : p;
  p += dataBytes;
  file->key = p;
  file->key2 = p + keyBytes;
  file->key3 = p + 2 * keyBytes;
  file->name = reinterpret_cast<char*>(p + 3 * keyBytes);
  std::memcpy(file->name, name, nameLen + 1);
  return file;
}

}  // namespace

int32_t btrvOpenEx(BtrvFile** out, uint16_t slot, const char* name, int32_t mode, uint32_t bufLen,
                   uint32_t keyLen, int32_t keyNum, BtrvFileTest filter, BtrvFileTest rangeLimit,
                   const char* owner, void* altData) {
  if (!out) return refuse(kStatusNotOpen, name);
  *out = nullptr;
  if (slot != kBtrvDefaultClient && btrvClientIdOf(slot) == kNotAllocated)
    return refuse(kStatusBadHandle, name);
  if (!name) return refuse(kStatusBadName, nullptr);
  const size_t nameLen = strnlen(name, PATH_MAX);
  if (nameLen >= PATH_MAX) return refuse(kStatusBadName, name);
  BtrvFile* file = allocate(name, nameLen, bufLen, keyLen, altData);
  if (!file) return refuse(kStatusNoMemory, name);

  // The owner is a password: it lives on this stack only for the call.
  char ownerBuf[kOwnerMax + 1] = {};
  uint32_t ownerLen = 0;
  if (owner) {
    const size_t n = strnlen(owner, kOwnerMax);
    std::memcpy(ownerBuf, owner, n);
    ownerLen = static_cast<uint32_t>(n + 1);
  }
  const auto nameKeyLen = static_cast<int32_t>(nameLen + 1);
  const int32_t status =
      btrvCall(kBtrvOpOpen, file->pos, ownerBuf, &ownerLen, file->name, nameKeyLen, mode, slot);
  explicit_bzero(ownerBuf, sizeof ownerBuf);

  BtrvThreadStatus* st = btrvStatus();
  st->lastOp = kBtrvOpOpen;
  st->lastStatus = status;
  const auto modeByte = static_cast<uint8_t>(mode);
  if (status != 0) {
    btrvSetFailName(name);
    st->currentFile = st->failName;
    btrvFreeFile(file);
    btrvLogLastOp("btrvopen", __LINE__, modeByte);
    return status;
  }
  // Hooks learn the new position block; the owner is not shown again.
  uint32_t noData = 0;
  btrvCall(kBtrvOpNotePosition, file->pos, nullptr, &noData, file->name, nameKeyLen, mode, slot);
  file->bufLen = bufLen;
  file->dataLen = bufLen;
  file->keyLen = keyLen;
  file->keyNum = keyNum;
  file->filter = filter;
  file->rangeLimit = rangeLimit;
  file->slot = slot;
  file->openMode = modeByte;
  file->kind = BTRV_KIND_FILE;
  st->currentFile = file;
  btrvLogLastOp("btrvopen", __LINE__, modeByte);
  *out = file;
  return 0;
}

int32_t btrvOpen(BtrvFile** out, const char* name, int32_t mode, uint32_t bufLen, uint32_t keyLen,
                 int32_t keyNum, BtrvFileTest filter, BtrvFileTest rangeLimit, const char* owner,
                 void* altData) {
  return btrvOpenEx(out, kBtrvDefaultClient, name, mode, bufLen, keyLen, keyNum, filter, rangeLimit,
                    owner, altData);
}
