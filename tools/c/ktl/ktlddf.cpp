// The module dictionary: opening it for an instance and reading module
// texts part by part.
#include "ktl/ktlddf.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "btrv/btrvreq.h"
#include "btrv/core/btcore.h"
#include "btrv/core/btdatabase.h"
#include "core/crc32buf.h"
#include "files/fsname.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"
#include "sys/ktlhost.h"

namespace {

constexpr int32_t kOpGetEqual = 5;
constexpr int32_t kOpGetNext = 6;
constexpr int32_t kReadOnly = -2;
constexpr int32_t kVariableRoom = 4096;
constexpr size_t kPartAt = 25, kCountAt = 27, kCrcAt = 29, kStampAt = 35, kFlagsAt = 39;

// Built from single bytes, low byte first, so the record needs no alignment and the host's byte
// order does not matter: bytes 0x29 0x10 give 0x1029, which is 4137.
uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32At(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const uint8_t* recordOf(const BtTable* t) { return static_cast<const uint8_t*>(t->record); }

// A session that neither retries nor reports: the dictionary is only read.
int32_t quietErrors(BtDatabase*, int32_t event, void*) { return event == kBtEventLockConflict; }

// What the record in the table's buffer is as a part of the cursor's
// module: 0 not a part, 1 found but not valid, 2 valid; a part's valid
// byte count in length.
int partState(const BtTable* t, uint16_t* length) {
  *length = 0;
  // This test has to come first: kDdfHeadLen is a size_t, so for a shorter record the subtraction
  // below would wrap and let a wrong count pass. A record of 1041 bytes admits counts up to 1000.
  if (t->dataLen < kDdfHeadLen) return 1;
  const uint8_t* r = recordOf(t);
  const uint16_t count = u16At(r + kCountAt);
  if (count > t->dataLen - kDdfHeadLen) return 1;
  if (crc32Buf(r + kDdfHeadLen, count) != u32At(r + kCrcAt)) return 1;
  *length = count;
  return 2;
}

// Reads part `part` of the cursor's module by get-equal.
int findPart(DdfCursor* c, uint16_t part) {
  BtTable* t = c->table;
  // Cleared before the lookup, so a part that is missing or not valid leaves no readable bytes on
  // the cursor.
  c->length = 0;
  auto* key = static_cast<uint8_t*>(t->key);
  // All 27 key bytes are cleared, 25 for the name and 2 for the part number, so no letters of a
  // longer name looked up before remain behind a shorter one.
  std::memset(key, 0, kDdfNameMax + 3);
  std::memcpy(key, c->name, std::strlen(c->name));
  key[kPartAt] = uint8_t(part);
  key[kPartAt + 1] = uint8_t(part >> 8);
  t->keyNum = 0;
  if (btGet(t, BtrvOp(kOpGetEqual), 0) != 0) return 0;
  if (t->dataLen > kFlagsAt && (recordOf(t)[kFlagsAt] & kDdfIgnored)) return 0;
  return partState(t, &c->length);
}

// Positions the cursor on part 1: 0 missing, 1 found but not valid, 2 valid.
int openFirstPart(DdfCursor* c, ScriptThreadState* st, const char* path) {
  *c = DdfCursor{};
  KtlModuleDictionary* d = st ? st->moduleDictionary : nullptr;
  if (!d || !d->table || !path) return 0;
  char name[kModuleNameMax + 1];
  ktlModuleNameOf(path, name);
  // The reset above zeroed the 25-byte name, so copying at most 24 bytes leaves it terminated.
  std::memcpy(c->name, name, std::min(std::strlen(name), kDdfNameMax));
  c->table = d->table;
  c->part = 1;
  return findPart(c, 1);
}

}  // namespace

int ddfOpen(ScriptThreadState* st) {
  if (!st) return 0;
  // An earlier dictionary is closed first; overwriting its pointer below would lose the open table
  // and session.
  ddfClose(st);
  std::string path;
  if (!ktlFindFileHost(path, "btrmac.ddf", st->hostSettings[kHostSettingMacroPath], ".ddf",
                       false))
    return 1;
  BtErrorInfo info{};
  BtDatabase* db = bshLoginEx4(nullptr, quietErrors, nullptr, nullptr, nullptr, 1, 1, &info,
                               nullptr, -1, nullptr);
  auto* d = new KtlModuleDictionary{path, db, nullptr, db ? 0 : info.code};
  if (db) {
    btSetBlobBuffSize(db, kVariableRoom);
    d->table = btOpenTableFile(db, path.c_str(), btrvReqSettings()->btrmacOwner, kReadOnly);
    // The status is read while the session is still open, because the failure path further down
    // closes it.
    if (!d->table) d->status = db->lastStatus;
  }
  if (d->table) {
    st->moduleDictionary = d;
    return 1;
  }
  if (db) btCloseDatabase(db);
  // Cleared because ddfClose would otherwise close the same session a second time.
  d->session = nullptr;
  if (fsIsBtrvName(path.c_str())) {
    delete d;
    return 1;
  }
  st->moduleDictionary = d;
  return 0;
}

void ddfClose(ScriptThreadState* st) {
  KtlModuleDictionary* d = st ? std::exchange(st->moduleDictionary, nullptr) : nullptr;
  if (!d) return;
  // The table goes before the session it was opened in.
  if (d->table) btCloseTableFile(d->table);
  if (d->session) btCloseDatabase(d->session);
  delete d;
}

bool ddfOpenModule(DdfCursor* c, ScriptThreadState* st, const char* path, int* found) {
  const int state = openFirstPart(c, st, path);
  *found = state != 0;
  return state == 2;
}

bool ddfReaderInit(ScriptThreadState* st, const char* path, int* found, DdfReader* r) {
  r->kind = kDdfSourceKind;
  r->path = path ? path : "";
  // The reader carries the address of r's own cursor, so r must not be copied or moved while the
  // loader reads from it.
  r->reader = KtlModuleReader{r->path.c_str(), ddfNextByte, nullptr,
                              reinterpret_cast<intptr_t>(&r->cursor)};
  return ddfOpenModule(&r->cursor, st, path, found);
}

bool ddfModuleStamp(ScriptThreadState* st, const char* path, uint32_t* stamp) {
  DdfCursor c;
  // State 2 implies at least 41 bytes, so the stamp at 35 is present. The lookup moves the table
  // that other cursors share; a reader in the middle of a text needs ddfRewind afterwards.
  if (openFirstPart(&c, st, path) != 2) return false;
  *stamp = u32At(recordOf(c.table) + kStampAt);
  return true;
}

int ddfNextByte(intptr_t data) {
  auto* c = reinterpret_cast<DdfCursor*>(data);
  if (!c || !c->table || c->ended) return -1;
  if (c->pos >= c->length) {
    BtTable* t = c->table;
    uint16_t length = 0;
    // The length is tested before the record is looked at. Comparing 25 bytes includes the
    // terminator, so "AB" does not run on into the parts of "ABC".
    const bool next = btGet(t, BtrvOp(kOpGetNext), 0) == 0 && t->dataLen >= kDdfHeadLen &&
                      strncmp(reinterpret_cast<const char*>(recordOf(t)), c->name,
                              kDdfNameMax + 1) == 0 &&
                      partState(t, &length) == 2;
    if (!next || length == 0) {
      c->ended = true;
      return -1;
    }
    c->part = u16At(recordOf(t) + kPartAt);
    c->pos = 0;
    c->length = length;
  }
  return recordOf(c->table)[kDdfHeadLen + c->pos++];
}

size_t ddfRead(DdfReader* r, void* buffer, size_t length) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t n = 0;
  // The room is tested before a byte is fetched, so a full buffer does not swallow one.
  for (int b; n < length && (b = ddfNextByte(reinterpret_cast<intptr_t>(&r->cursor))) >= 0;)
    out[n++] = uint8_t(b);
  return n;
}

size_t ddfModuleSize(DdfReader* r) {
  // Counting runs from the cursor's present position and overwrites the table's record buffer.
  // Putting back the cursor alone is not enough, so ddfRewind reads its part again.
  const DdfCursor saved = r->cursor;
  size_t n = 0;
  while (ddfNextByte(reinterpret_cast<intptr_t>(&r->cursor)) >= 0) ++n;
  r->cursor = saved;
  ddfRewind(r);
  return n;
}

bool ddfRewind(DdfReader* r) {
  DdfCursor* c = &r->cursor;
  if (!c->table) return false;
  const uint32_t pos = c->pos;
  const int state = findPart(c, c->part);
  // The part may have become shorter: position 500 in a part that now has 300 bytes becomes 300,
  // and the next read goes on to the following record.
  c->pos = std::min(pos, uint32_t(c->length));
  if (state == 0) c->ended = true;
  return state != 0;
}
