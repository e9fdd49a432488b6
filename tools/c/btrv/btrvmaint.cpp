// File maintenance over the file layer's calls.
#include "btrv/btrvmaint.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "btrv/btrvfile.h"
#include "btrv/btrvfileop.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "files/fsapi.h"

namespace {

// Maintenance built on the calls of the file layer: statistics, owner, create and re-create,
// unlock, saved navigation states and existence tests. Calls on an open file resolve the alias and
// go through btrvFileCallWith with local buffers, so the file's own record and length are left
// alone. Calls without a file object go through btrvNamedCall. States form a stack of separately
// allocated blocks that btrvPushState adds to and btrvPopState restores from and frees.
constexpr int32_t kStatusBadName = 11;
constexpr size_t kSpecBytes = 2185;
constexpr size_t kKeyStatBytes = 2265;
constexpr size_t kStatKeyBytes = 80;
constexpr size_t kStatExKeyBytes = 64;
constexpr size_t kOwnerMax = 8;
constexpr size_t kSegmentBytes = 16;
constexpr uint16_t kSegmentContinues = 0x10;
constexpr uint16_t kVariableRecords = 0x1;

// Reads the low byte first: 34 12 gives 0x1234.
uint16_t u16At(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32At(const unsigned char* p) {
  return u16At(p) | static_cast<uint32_t>(u16At(p + 2)) << 16;
}

bool servesRequests(const BtrvFile* file) { return file->kind == BTRV_KIND_FILE; }

// The owner as both buffers want it: at most 8 characters and a terminator.
struct OwnerText {
  // strnlen looks at 8 characters at most, and the zeroed array supplies the terminator. Six
  // characters give length 7, a null owner gives 1.
  explicit OwnerText(const char* owner) {
    const size_t n = owner ? strnlen(owner, kOwnerMax) : 0;
    std::memcpy(text, owner ? owner : "", n);
    length = static_cast<uint32_t>(n + 1);
  }
  // explicit_bzero is used because a plain memset just before the object ends may be optimised
  // away.
  ~OwnerText() { explicit_bzero(text, sizeof text); }
  char text[kOwnerMax + 1] = {};
  uint32_t length = 0;
};

}  // namespace

// One saved navigation state; the key copies and the record follow it.
struct BtrvState {
  // The next older state, null at the bottom of the stack.
  BtrvState* below;
  uint32_t keyLen;
  int32_t keyNum;
  BtrvFileTest rangeLimit;
  BtrvFileTest filter;
  int32_t savedPos;
  uint32_t recordLen;  // 0 without a record
  // Lower bound, upper bound, then the record. With a key length of 10 they start at 0, 10 and 20.
  unsigned char bytes[];
};

int32_t btrvRecordCount(BtrvFile* file, uint32_t* count) {
  // Cleared first, so every early return and every failure leaves a count of 0.
  if (count) *count = 0;
  if (!file) return btrvNoFile(kBtrvOpStat);
  file = btrvResolveAlias(file);
  if (!servesRequests(file)) return 0;
  unsigned char spec[kSpecBytes] = {};
  char key[kStatKeyBytes] = {};
  uint32_t len = sizeof spec;
  const int32_t status = btrvFileCallWith(file, kBtrvOpStat, {spec, &len, key, sizeof key, 0});
  // The record count is the four-byte value at offset 6 of the stat buffer.
  if (status == 0 && count) *count = u32At(spec + 6);
  return status;
}

int32_t btrvRecordCount(BtrvFile* file, uint32_t* count, int32_t) {
  return btrvRecordCount(file, count);
}

int32_t btrvRecordCountBySetting(BtrvFile* file, uint32_t* count) {
  return btrvRecordCount(file, count, btrvReqSettings()->getRecCount);
}

int32_t btrvSetOwner(BtrvFile* file, const char* owner, int32_t accessMode) {
  if (!file) return btrvNoFile(kBtrvOpSetOwner);
  file = btrvResolveAlias(file);
  if (!servesRequests(file)) return 0;
  // The owner goes out in both the data and the key buffer, and the access mode travels as the key
  // number. Both copies are wiped on return.
  OwnerText data(owner), key(owner);
  return btrvFileCallWith(file, kBtrvOpSetOwner,
                          {data.text, &data.length, key.text, key.length, accessMode});
}

int32_t btrvCreate(const char* name, void* spec, uint32_t* dataLen, int32_t keyNum) {
  if (!name) return btrvRefuseNamed(kBtrvOpCreate, kStatusBadName, nullptr);
  // A position block for this one call only: the create leaves no BtrvFile behind.
  unsigned char pos[128] = {};
  uint32_t none = 0;
  return btrvNamedCall(kBtrvOpCreate, name, pos,
                       {spec, dataLen ? dataLen : &none, const_cast<char*>(name),
                        static_cast<uint32_t>(std::strlen(name) + 1), keyNum},
                       kBtrvDefaultClient);
}

// Reads the description of an existing file and creates a file from it; without newName the create
// goes to the same name.
int32_t btrvRecreateFile(const char* name, const char* newName, const char* owner) {
  BtrvFile* file = nullptr;
  int32_t status =
      btrvOpen(&file, name, -2, 2048, kStatKeyBytes, 0, nullptr, nullptr, owner, nullptr);
  if (status != 0) return status;
  unsigned char spec[kSpecBytes] = {};
  char key[kStatKeyBytes] = {};
  uint32_t len = sizeof spec;
  status = btrvFileCallWith(file, kBtrvOpStat, {spec, &len, key, sizeof key, 0});
  // Closed before the create and also after a failed stat. The stat's status is kept in the local
  // variable because the close overwrites the one in the thread's block.
  btrvClose(&file);
  if (status != 0) return status;
  // len is now the length the stat returned, so the create sends just that much of the buffer.
  return btrvCreate(newName ? newName : name, spec, &len, 0);
}

int32_t btrvStatEx(BtrvFile* file, void* buffer, int32_t segments) {
  if (!file) return btrvNoFile(kBtrvOpStat);
  file = btrvResolveAlias(file);
  char key[kStatExKeyBytes] = {};
  // One 16-byte block for the file and one for each segment: 3 segments give 64 bytes, a negative
  // number gives 16. The caller's buffer must be that large.
  uint32_t len = static_cast<uint32_t>(std::max(segments + 1, 1)) * kSegmentBytes;
  return btrvFileCallWith(file, kBtrvOpStat, {buffer, &len, key, sizeof key, 0});
}

int32_t btrvStatKeys(int32_t* fixedLen, uint32_t* bufLen, int32_t* segments, void* pos,
                     uint16_t slot, uint32_t* longestKey, uint8_t* variableFlag, uint32_t extra) {
  unsigned char spec[kKeyStatBytes] = {};
  char key[kStatKeyBytes] = {};
  uint32_t len = sizeof spec;
  const int32_t status =
      btrvNamedCall(kBtrvOpStat, nullptr, pos, {spec, &len, key, sizeof key, 0}, slot);
  if (status != 0) return status;
  const uint16_t recordLen = u16At(spec);
  const uint16_t keys = u16At(spec + 4);
  const bool variable = u16At(spec + 10) & kVariableRecords;
  // Counts the whole segments in the bytes returned, so that the loop does not run past them: 80
  // bytes give (80 - 16) / 16 = 4.
  const size_t room = (std::min<size_t>(len, sizeof spec) - kSegmentBytes) / kSegmentBytes;
  uint32_t longest = 0, current = 0;
  size_t count = 0;
  // count moves with every segment, k only when a key is complete. Two keys with segments of 4 and
  // 6 (joined) and 8 give lengths 10 and 8, so longest is 10 and count 3.
  for (uint16_t k = 0; k < keys && count < room;) {
    const unsigned char* seg = spec + kSegmentBytes * (1 + count++);
    current += u16At(seg + 2);
    if (u16At(seg + 4) & kSegmentContinues) continue;
    longest = std::max(longest, current);
    current = 0;
    ++k;
  }
  if (fixedLen) *fixedLen = recordLen;
  // extra is added only for a file with variable-length records.
  if (bufLen) *bufLen = recordLen + (variable ? extra : 0);
  if (segments) *segments = static_cast<int32_t>(count);
  if (longestKey) *longestKey = longest;
  if (variableFlag) *variableFlag = variable;
  return 0;
}

int32_t btrvUnlock(BtrvFile* file, int32_t keyNum, int32_t position) {
  if (!file) return btrvNoFile(kBtrvOpUnlock);
  file = btrvResolveAlias(file);
  if (!servesRequests(file)) return 0;
  // Key number -1 sends the position as four bytes of data. With any other number the data buffer
  // is empty and position is ignored.
  uint32_t len = keyNum == -1 ? sizeof position : 0;
  return btrvFileCallWith(
      file, kBtrvOpUnlock,
      {keyNum == -1 ? &position : nullptr, &len, file->key, file->keyLen, keyNum});
}

int32_t btrvPushState(BtrvStateStack* stack, BtrvFile* file, int withRecord, int takePosition) {
  if (!stack || !file) return -1;
  // Without takePosition the state keeps whatever savedPos the file already holds.
  if (withRecord && takePosition) btrvGetPos(file);
  const uint32_t recordLen = withRecord ? file->dataLen : 0;
  // The two key copies and the record are part of the state's own allocation, so one free in
  // btrvPopState releases it all.
  const size_t size = sizeof(BtrvState) + 2 * size_t{file->keyLen} + recordLen;
  auto* state = static_cast<BtrvState*>(std::malloc(size));
  if (!state) return -1;
  *state = {*stack,           file->keyLen, file->keyNum,
            file->rangeLimit, file->filter, withRecord ? file->savedPos : 0,
            recordLen};
  std::memcpy(state->bytes, file->key2, file->keyLen);
  std::memcpy(state->bytes + file->keyLen, file->key3, file->keyLen);
  std::memcpy(state->bytes + 2 * file->keyLen, file->data, recordLen);
  *stack = state;
  return 0;
}

int32_t btrvPushState(BtrvStateStack* stack, BtrvFile* file) {
  return btrvPushState(stack, file, 0, 0);
}

int32_t btrvPopState(BtrvStateStack* stack, BtrvFile* file, int withRecord) {
  if (!stack || !*stack || !file) return -1;
  BtrvState* state = *stack;
  // The smaller length protects the buffers when the file's key length differs from the saved one.
  // The offsets still use the saved length: with 20 saved and 10 in the file, the upper bound is
  // read from offset 20.
  const uint32_t keyLen = std::min(state->keyLen, file->keyLen);
  std::memcpy(file->key2, state->bytes, keyLen);
  std::memcpy(file->key3, state->bytes + state->keyLen, keyLen);
  file->keyNum = state->keyNum;
  file->rangeLimit = state->rangeLimit;
  file->filter = state->filter;
  int32_t status = 0;
  if (withRecord) {
    // Reading the record again puts the record manager back on it; a saved position of 0 means
    // there was none to return to.
    if (state->savedPos != 0)
      status = btrvGotoPos(file, state->savedPos);
    else
      file->savedPos = 0;
    const uint32_t recordLen = std::min(state->recordLen, file->bufLen);
    // Copied after the read, so the buffer holds the record as it was at the push and not as the
    // file has it now. A state pushed without a record sets dataLen to 0.
    std::memcpy(file->data, state->bytes + 2 * state->keyLen, recordLen);
    file->dataLen = recordLen;
  }
  *stack = state->below;
  // The state leaves the stack even if the position could not be read again; only the returned
  // status tells of it.
  std::free(state);
  return status;
}

int32_t btrvPopState(BtrvStateStack* stack, BtrvFile* file) { return btrvPopState(stack, file, 0); }

int btrvCanOpen(const char* name) {
  if (!name || !*name) return 0;
  BtrvFile* file = nullptr;
  // Tests by a real open and close, so any open error counts as no, and the thread's block is
  // changed by the test.
  if (btrvOpen(&file, name, -2, 10, 10, -1, nullptr, nullptr, nullptr, nullptr) != 0) return 0;
  btrvClose(&file);
  return 1;
}

int btrvPathExists(const char* name) {
  if (!name) return 0;
  // A name with this prefix is tested by opening it, any other through the file system.
  if (strncasecmp(name, "btrv:", 5) == 0) return btrvCanOpen(name);
  return fsAccess(name, 0) == 0;
}

// This function and those below do no database work: they give fixed answers whatever file they
// are handed.
int btrvIsSqlFile(const BtrvFile*) { return 0; }

int32_t btrvGetSqlOrder(const BtrvFile*, void** description) {
  // Cleared so that the caller does not go on with an old pointer.
  if (description) *description = nullptr;
  return 0;
}

void btrvFreeSqlOrder(void*) {}

int32_t btrvSwitchClient(uint16_t) { return 0; }

int32_t btrvSqlKind(const BtrvFile*) { return 0; }

int btrvHasSqlBackEnd(const BtrvFile*) { return 0; }

void* btrvSqlConnection() { return nullptr; }

void* btrvSqlEnvironment() { return nullptr; }

void* btrvScriptRecordset(void*) { return nullptr; }

int btrvAttachScriptRecordset(void*, void*) { return 1; }

int32_t btrvPrepareMassOp(BtrvFile*) { return 0; }

void btrvFinishMassOp(BtrvFile*) {}
