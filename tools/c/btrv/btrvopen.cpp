// btrvOpenEx and btrvOpenWithStat: a new BtrvFile over a record-manager
// open.
#include <string.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "btrv/btrvblob.h"
#include "btrv/btrvfileop.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvthread.h"

namespace {

constexpr int32_t kStatusNoMemory = -1;
constexpr int32_t kStatusNotOpen = 3;
constexpr int32_t kStatusBadName = 11;
constexpr int32_t kStatusBadHandle = -14;
constexpr int32_t kNotAllocated = -2;
constexpr size_t kMinBuffer = 4;
constexpr size_t kOwnerMax = 8;
constexpr uint32_t kLeastExtra = 512;
constexpr uint32_t kDefaultExtra = 1024;

int32_t refuse(int32_t status, const char* name) {
  return btrvRefuseNamed(kBtrvOpOpen, status, name);
}

// What every open checks first: a place for the file, an allocated slot,
// a name that fits.  0, or the status of the refusal.
int32_t check(BtrvFile** out, uint16_t slot, const char* name, size_t* nameLen) {
  if (!out) return refuse(kStatusNotOpen, name);
  *out = nullptr;
  if (slot != kBtrvDefaultClient && btrvClientIdOf(slot) == kNotAllocated)
    return refuse(kStatusBadHandle, name);
  if (!name) return refuse(kStatusBadName, nullptr);
  *nameLen = strnlen(name, PATH_MAX);
  if (*nameLen >= PATH_MAX) return refuse(kStatusBadName, name);
  return 0;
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

// The record-manager open into a position block; the status goes into
// the thread's block, and a failure leaves the name as the failure name
// and its log line.  The owner is a password: it lives on this stack only
// for the call.
int32_t openCall(void* pos, const char* name, size_t nameLen, int32_t mode, uint16_t slot,
                 const char* owner) {
  char ownerBuf[kOwnerMax + 1] = {};
  uint32_t ownerLen = 0;
  if (owner) {
    const size_t n = strnlen(owner, kOwnerMax);
    std::memcpy(ownerBuf, owner, n);
    ownerLen = static_cast<uint32_t>(n + 1);
  }
  const int32_t status = btrvCall(kBtrvOpOpen, pos, ownerBuf, &ownerLen, const_cast<char*>(name),
                                  static_cast<int32_t>(nameLen + 1), mode, slot);
  explicit_bzero(ownerBuf, sizeof ownerBuf);
  BtrvThreadStatus* st = btrvStatus();
  st->lastOp = kBtrvOpOpen;
  st->lastStatus = status;
  if (status != 0) {
    btrvSetFailName(name);
    st->currentFile = st->failName;
    btrvLogLastOp("btrvopen", __LINE__, static_cast<uint8_t>(mode));
  }
  return status;
}

// A successful open made whole: hooks learn the new position block (the
// owner is not shown again), the fields are set and the open is logged.
void finish(BtrvFile* file, const char* name, size_t nameLen, int32_t mode, uint32_t bufLen,
            uint32_t keyLen, int32_t keyNum, BtrvFileTest filter, BtrvFileTest rangeLimit,
            uint16_t slot) {
  uint32_t noData = 0;
  btrvCall(kBtrvOpNotePosition, file->pos, nullptr, &noData, const_cast<char*>(name),
           static_cast<int32_t>(nameLen + 1), mode, slot);
  file->bufLen = bufLen;
  file->dataLen = bufLen;
  file->keyLen = keyLen;
  file->keyNum = keyNum;
  file->filter = filter;
  file->rangeLimit = rangeLimit;
  file->slot = slot;
  file->openMode = static_cast<uint8_t>(mode);
  file->kind = BTRV_KIND_FILE;
  BtrvThreadStatus* st = btrvStatus();
  st->lastOp = kBtrvOpOpen;
  st->lastStatus = 0;
  st->currentFile = file;
  btrvLogLastOp("btrvopen", __LINE__, file->openMode);
}

// Closes a position block whose file could not be made; the status of the
// failure stays the thread's.
void closeAgain(void* pos, uint16_t slot, int32_t status, const char* name) {
  uint32_t len = 0;
  btrvCall(kBtrvOpClose, pos, nullptr, &len, nullptr, 0, 0, slot);
  refuse(status, name);
}

}  // namespace

int32_t btrvOpenEx(BtrvFile** out, uint16_t slot, const char* name, int32_t mode, uint32_t bufLen,
                   uint32_t keyLen, int32_t keyNum, BtrvFileTest filter, BtrvFileTest rangeLimit,
                   const char* owner, void* altData) {
  size_t nameLen = 0;
  if (int32_t status = check(out, slot, name, &nameLen); status != 0) return status;
  BtrvFile* file = allocate(name, nameLen, bufLen, keyLen, altData);
  if (!file) return refuse(kStatusNoMemory, name);
  if (int32_t status = openCall(file->pos, name, nameLen, mode, slot, owner); status != 0) {
    btrvFreeFile(file);
    return status;
  }
  finish(file, name, nameLen, mode, bufLen, keyLen, keyNum, filter, rangeLimit, slot);
  *out = file;
  return 0;
}

int32_t btrvOpen(BtrvFile** out, const char* name, int32_t mode, uint32_t bufLen, uint32_t keyLen,
                 int32_t keyNum, BtrvFileTest filter, BtrvFileTest rangeLimit, const char* owner,
                 void* altData) {
  return btrvOpenEx(out, kBtrvDefaultClient, name, mode, bufLen, keyLen, keyNum, filter, rangeLimit,
                    owner, altData);
}

int32_t btrvOpenWithStat(BtrvFile** out, uint16_t slot, const char* name, int32_t mode,
                         int32_t keyNum, int tailWanted, uint32_t extra, BtrvFileTest filter,
                         BtrvFileTest rangeLimit, const char* owner) {
  size_t nameLen = 0;
  if (int32_t status = check(out, slot, name, &nameLen); status != 0) return status;
  unsigned char pos[sizeof(BtrvFile::pos)] = {};
  if (int32_t status = openCall(pos, name, nameLen, mode, slot, owner); status != 0) return status;
  int32_t fixedLen = 0, segments = 0;
  uint32_t bufLen = 0, keyLen = 0;
  uint8_t variable = 0;
  const uint32_t room = extra >= kLeastExtra ? extra : kDefaultExtra;
  if (int32_t status =
          btrvStatKeys(&fixedLen, &bufLen, &segments, pos, slot, &keyLen, &variable, room);
      status != 0) {
    closeAgain(pos, slot, status, name);
    return status;
  }
  BtrvFile* file = allocate(name, nameLen, bufLen, keyLen, nullptr);
  BtrvBlobState* blob = nullptr;
  if (file && variable && tailWanted) {
    blob = new (std::nothrow) BtrvBlobState{};
    if (!blob) {
      btrvFreeFile(file);
      file = nullptr;
    }
  }
  if (!file) {
    closeAgain(pos, slot, kStatusNoMemory, name);
    return kStatusNoMemory;
  }
  std::memcpy(file->pos, pos, sizeof pos);
  finish(file, name, nameLen, mode, std::max<uint32_t>(bufLen, kMinBuffer),
         std::max<uint32_t>(keyLen, kMinBuffer), keyNum, filter, rangeLimit, slot);
  file->fixedLen = fixedLen;
  if (blob) {
    blob->mode = kBtrvBlobClosed;
    blob->capacity = static_cast<int32_t>(file->bufLen) - fixedLen;
    blob->start = static_cast<unsigned char*>(file->data) + fixedLen;
    blob->loadedEnd = blob->current = blob->start;
    blob->needsFill = 1;
    file->blob = blob;
    file->variableFlag = 1;
  }
  *out = file;
  return 0;
}
