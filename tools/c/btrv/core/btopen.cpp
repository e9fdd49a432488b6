// Tables: the open that finds, stats and sizes them, the stat, the close.
#include <algorithm>
#include <cstring>
#include <string>

#include "btrv/core/btcoreop.h"
#include "sys/ktlhost.h"

namespace {

// Opens a table in two stages. A temporary BtTable on the stack takes the open and the stat, and
// the sizes read from the stat then decide one allocation holding the table, its record buffer,
// its key buffer and, if wanted, the blob state. The temporary is copied into that block, and
// btCloseTableFile later frees it with a single release. Failures report through the database and
// leave lastStatus set, and db->current must never keep pointing at the temporary.
constexpr int32_t kBadName = 11;
constexpr int32_t kNotFound = 12;
constexpr uint32_t kStatBytes = 2185;
constexpr int32_t kDefaultRoom = 1024;
constexpr int32_t kMaxRecordBuffer = 65535;
constexpr size_t kSpecStart = 16;
constexpr size_t kSegmentBytes = 16;
constexpr uint16_t kSegmentContinues = 0x10;
constexpr uint16_t kVariableRecords = 0x1;

// Reads the low byte first at any alignment: bytes 0x10, 0x02 give 528.
uint16_t u16At(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The stat's sizes: record length and file flags of the specification, the
// longest key from its segments.
struct Sizes {
  int32_t fixedLen;
  bool variable;
  int32_t keyLen;
};

Sizes sizesOf(const unsigned char* stat) {
  Sizes s{u16At(stat), (u16At(stat + 10) & kVariableRecords) != 0, 0};
  const uint16_t keys = u16At(stat + 4);
  // (2185 - 16) / 16 leaves room for 135 segments, which bounds the walk even if the key count
  // asks for more.
  const size_t room = (kStatBytes - kSpecStart) / kSegmentBytes;
  int32_t current = 0;
  for (size_t seg = 0, key = 0; key < keys && seg < room; ++seg) {
    const unsigned char* spec = stat + kSpecStart + seg * kSegmentBytes;
    current += u16At(spec + 2);
    // The header counts keys, not segments, so key advances only on a key's last segment. Segments
    // of 4 (continued) and 8 bytes make one key of 12; a following key of 10 leaves keyLen at 12.
    if (u16At(spec + 4) & kSegmentContinues) continue;
    s.keyLen = std::max(s.keyLen, current);
    current = 0;
    ++key;
  }
  return s;
}

// Closes a table whose open is being undone; the database keeps the status
// it reported.
void undoOpen(BtTable* t) {
  BtDatabase* db = t->db;
  // The close must not hide the reason for the undo, so status and operation are saved around it.
  const int32_t status = db->lastStatus, op = db->lastOp;
  uint32_t len = 0;
  btrvCallEx(kBtrvOpClose, t->pos, nullptr, &len, nullptr, 0, 0, db->slot, &db->clientId);
  db->lastStatus = status;
  db->lastOp = op;
  db->current = nullptr;
}

// Open (0) with the owner as data and the name as key, into the temporary
// table; event 0 when it fails.
int32_t openRaw(BtTable* t, const char* owner, int32_t mode) {
  BtDatabase* db = t->db;
  char data[9] = {};
  const size_t n = owner ? strnlen(owner, 8) : 0;
  std::memcpy(data, owner ? owner : "", n);
  // The length includes the terminator: "abc" gives 4. An empty or null owner gives 0, so no owner
  // is sent.
  uint32_t len = n ? uint32_t(n + 1) : 0;
  db->lastOp = kBtrvOpOpen;
  db->current = t;
  db->lastStatus = btrvCallEx(kBtrvOpOpen, t->pos, data, &len, t->name,
                              int32_t(std::strlen(t->name) + 1), mode, db->slot, &db->clientId);
  explicit_bzero(data, sizeof data);
  btTraceOp(db, __LINE__);
  if (db->lastStatus != 0) btReportError(db, kBtEventStatus, nullptr);
  return db->lastStatus;
}

BtTable* failOpen(BtDatabase* db) {
  db->current = nullptr;
  return nullptr;
}

}  // namespace

// On success the caller owns the buffer and frees it with the database's release function. When
// the allocation or the call fails, the buffer pointer is left null.
int32_t BtStatus(BtTable* t, void** buffer) {
  if (!t || !buffer) return -1;
  BtDatabase* db = t->db;
  *buffer = db->alloc(kStatBytes);
  if (!*buffer) {
    db->lastStatus = -1;
    btReportError(db, kBtEventNoMemory, const_cast<char*>("BtStatus"));
    return -1;
  }
  char key[255] = {};
  uint32_t len = kStatBytes;
  const int32_t status = btCallTable(t, {kBtrvOpStat, 0, *buffer, &len, key, sizeof key, 0});
  if (status != 0) {
    db->release(*buffer);
    *buffer = nullptr;
  }
  return status;
}

int32_t btStatusOf(BtTable* t, void** buffer) { return BtStatus(t, buffer); }

int32_t btNotifyOpen(const char*, const char* name, BtDatabase* db, BtTable* t, int32_t mode) {
  uint32_t len = 0;
  return btrvCallEx(kBtrvOpNotePosition, t->pos, nullptr, &len, const_cast<char*>(name),
                    int32_t(std::strlen(name) + 1), mode, db->slot, &db->clientId);
}

BtTable* BtOpenFileEx(BtDatabase* db, size_t objectSize, const char* name, const char* owner,
                      int32_t mode, bool blobWanted, void** stat) {
  if (!db) return nullptr;
  if (stat) *stat = nullptr;
  std::string found;
  if (!name || !ktlFindFileHost(found, name, db->dataDir, ".dbt", false)) {
    db->lastStatus = kNotFound;
    db->current = nullptr;
    btReportError(db, kBtEventNotFound, const_cast<char*>(name ? name : ""));
    return nullptr;
  }
  BtTable temp{};
  // Equal size is refused too, because the terminator needs a byte.
  if (found.size() >= sizeof temp.name) {
    db->lastStatus = kBadName;
    db->current = nullptr;
    btReportError(db, kBtEventStatus, nullptr);
    return nullptr;
  }
  std::memcpy(temp.name, found.c_str(), found.size() + 1);
  temp.db = db;
  temp.openMode = uint8_t(mode);
  const int32_t room = db->blobRoom ? db->blobRoom : kDefaultRoom;
  // Only a null owner falls back to the login's owner; an empty string opens without one.
  if (openRaw(&temp, owner ? owner : db->owner, mode) != 0) return failOpen(db);
  void* statBuf = nullptr;
  if (BtStatus(&temp, &statBuf) != 0) {
    undoOpen(&temp);
    return nullptr;
  }
  const Sizes s = sizesOf(static_cast<const unsigned char*>(statBuf));
  temp.fixedLen = s.fixedLen;
  // Variable records get extra room, capped at 65535: a fixed length of 100 with the default room
  // gives 1124, while 65000 gives 65535 and not 66024.
  temp.recordSize = s.variable ? std::min(s.fixedLen + room, kMaxRecordBuffer) : s.fixedLen;
  temp.dataLen = uint32_t(s.fixedLen);
  temp.keyLen = s.keyLen;
  const bool withBlob = s.variable && blobWanted;
  // Room for the first 4 bytes a get direct uses, and for a tail header.
  const size_t recordRoom = std::max<size_t>(
      {size_t(temp.recordSize), 4, withBlob ? size_t(s.fixedLen) + kBtrvBlobHeaderLen : 0});
  // A caller may ask for an object larger than BtTable that begins with one; the buffers start
  // after the larger of the two.
  const size_t head = std::max(objectSize, sizeof(BtTable));
  // Rounds the end of the key buffer up to the blob state's alignment: with an alignment of 8,
  // offset 1001 becomes 1008.
  const size_t blobAt = (head + recordRoom + size_t(s.keyLen) + alignof(BtBlobState) - 1) /
                        alignof(BtBlobState) * alignof(BtBlobState);
  auto* bytes = static_cast<unsigned char*>(
      db->alloc(withBlob ? blobAt + sizeof(BtBlobState) : head + recordRoom + s.keyLen));
  if (!bytes) {
    undoOpen(&temp);
    db->release(statBuf);
    db->lastStatus = -1;
    btReportError(db, kBtEventNoMemory, const_cast<char*>("BtOpenFileEx"));
    return nullptr;
  }
  auto* t = reinterpret_cast<BtTable*>(bytes);
  // Copies the position block and sizes into the final block. The buffer pointers are set
  // afterwards, as they point into this block.
  std::memcpy(t, &temp, sizeof temp);
  // Hands over the position block at its new address. The result is not checked, so a failure here
  // does not undo the open.
  btNotifyOpen(owner, t->name, db, t, mode);
  t->record = bytes + head;
  t->key = bytes + head + recordRoom;
  if (withBlob) {
    t->blob = reinterpret_cast<BtBlobState*>(bytes + blobAt);
    blobStateInit(t->blob, static_cast<unsigned char*>(t->record), t->recordSize, t->fixedLen);
  }
  db->current = t;
  // With a stat pointer the buffer passes to the caller, who must release it.
  if (stat)
    *stat = statBuf;
  else
    db->release(statBuf);
  return t;
}

BtTable* btOpenTableFile(BtDatabase* db, const char* name, const char* owner, int32_t mode) {
  return BtOpenFileEx(db, sizeof(BtTable), name, owner, mode, db && db->blobType, nullptr);
}

int32_t btCloseTableFile(BtTable* t) {
  if (!t) return 0;
  BtDatabase* db = t->db;
  const int32_t status = db->lastStatus, op = db->lastOp;
  uint32_t len = 0;
  const int32_t closed = btCallTable(t, {kBtrvOpClose, 0, nullptr, &len, t->key, t->keyLen, 0});
  // A good close restores the earlier status, while a failed one leaves its own. The table is
  // released in both cases, so the pointer is dead after this call.
  if (closed == 0) {
    db->lastStatus = status;
    db->lastOp = op;
  }
  if (db->current == t) db->current = nullptr;
  db->release(t);
  return closed;
}
