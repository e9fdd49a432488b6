// The database record: defaults, error events and their mask, the last
// error, and the names of table files.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/core/btcore.h"
#include "btrv/core/btstruct.h"
#include "console/toolssleep.h"
#include "sys/ktlhost.h"

namespace {

// Holds the database record's defaults and the route a failure takes to the caller. btReportError
// fills errorInfo from the event and then calls db->errorProc, whose default turns most events
// into a lastStatus value. A status event returns before that call when lastStatus is 0, when
// reportErrors is off or when the status has its bit set in db->mask. The btErrorDialog functions
// edit that mask, where a set bit means silent. btInitDatabase has to come first, because it
// supplies the callbacks and flags the others read.
constexpr uint32_t kDefaultRetrySleepMs = 500;
constexpr int32_t kLockedStatus = 85;

// Cuts the text to the field, always terminated.
void setText(char* out, size_t size, const char* text) {
  // Room for the terminator is taken off first, so size must be at least 1; a null text gives an
  // empty field.
  const size_t n = text ? strnlen(text, size - 1) : 0;
  std::memcpy(out, text ? text : "", n);
  out[n] = '\0';
}

// Guards the bit array's index; negative codes such as the -1 for no memory can therefore not be
// masked.
bool maskable(int32_t status) { return status >= 0 && status <= kBtMaxMaskedStatus; }

}  // namespace

void* btDefaultAlloc(size_t bytes) { return std::calloc(1, bytes); }
void btDefaultRelease(void* p) { std::free(p); }

int32_t btDefaultErrorProc(BtDatabase* db, int32_t event, void* data) {
  switch (event) {
    case kBtEventLockConflict:
      // A status that is already set is kept; 85 is filled in only when there is none.
      if (db->lastStatus == 0) db->lastStatus = kLockedStatus;
      break;
    case kBtEventRetry:
      btRetrySleep(data);
      break;
    case kBtEventNoMemory:
      db->lastStatus = -1;
      break;
    case kBtEventMismatch:
      db->lastStatus = -2;
      break;
    case kBtEventNotFound:
      db->lastStatus = 12;
      break;
    case kBtEventBadType:
    case kBtEventNoField:
      db->lastStatus = -3;
      break;
  }
  return db->lastStatus;
}

void btRetrySleep(const void* ms) {
  // A negative time is raised to 0 before the cast, since -1 as unsigned would sleep for about 49
  // days.
  toolsSleep(ms ? uint32_t(std::max(*static_cast<const int32_t*>(ms), 0)) : kDefaultRetrySleepMs);
}

void btInitDatabase(BtDatabase* db) {
  // Zeroing also empties the mask, so every maskable status starts out reported; anything the
  // record held before is overwritten, not released.
  std::memset(db, 0, sizeof *db);
  db->errorProc = btDefaultErrorProc;
  db->alloc = btDefaultAlloc;
  db->release = btDefaultRelease;
  ringInit(&db->structs, RING_NOT_OWNER, int32_t(offsetof(BtStruct, link)));
  db->reportErrors = 1;
  db->dictVersion = 1;
  db->slot = kBtrvDefaultClient;
}

int32_t btReportError(BtDatabase* db, int32_t event, void* data) {
  if (!db) return 0;
  BtErrorInfo& info = db->errorInfo;
  info.sqlMode = db->sqlMode;
  switch (event) {
    case kBtEventStatus:
      if (db->lastStatus == 0) return 0;
      info.kind = 1;
      info.code = db->lastStatus;
      info.op = db->lastOp;
      setText(info.text, sizeof info.text, db->current ? db->current->name : "");
      // errorInfo is complete by now, so a silenced status can still be read there although the
      // callback is skipped.
      if (!db->reportErrors || btMaskTestDb(db, db->lastStatus)) return db->lastStatus;
      break;
    case kBtEventNoMemory:
    case kBtEventNotFound:
    case kBtEventBadType:
    case kBtEventNoField:
      info.kind = 0;
      info.code = event == kBtEventNoMemory   ? 1
                  : event == kBtEventNotFound ? 2
                  : event == kBtEventBadType  ? 4
                                              : 3;
      setText(info.text, sizeof info.text, static_cast<const char*>(data));
      break;
    case kBtEventMismatch:
      info.kind = 0;
      info.code = 5;
      // btCheckText writes with a limit of 80 bytes, so errorInfo.text must be at least that long.
      btCheckText(static_cast<const BtMismatch*>(data), info.text);
      break;
  }
  // Events without a case, such as the retry, arrive here with only sqlMode refreshed in
  // errorInfo.
  return db->errorProc ? db->errorProc(db, event, data) : db->lastStatus;
}

void btMaskClear(BtStatusMask* mask) { std::memset(mask->bits, 0, sizeof mask->bits); }

void btMaskSet(BtStatusMask* mask, int32_t status) {
  // One bit per status: 85 goes to byte 10 (85 / 8), bit 5 (85 % 8), which is 0x20.
  if (maskable(status)) mask->bits[status / 8] |= uint8_t(1u << status % 8);
}

bool btMaskTest(const BtStatusMask* mask, int32_t status) {
  return maskable(status) && (mask->bits[status / 8] >> status % 8 & 1);
}

bool btMaskTestDb(const BtDatabase* db, int32_t status) {
  return db && btMaskTest(&db->mask, status);
}

bool btErrorDialogOff(BtDatabase* db, int32_t status) {
  if (!db) return false;
  btMaskSet(&db->mask, status);
  return true;
}

bool btErrorDialogOn(BtDatabase* db, int32_t status) {
  if (!db) return false;
  if (maskable(status)) db->mask.bits[status / 8] &= uint8_t(~(1u << status % 8));
  return true;
}

void btErrorDialogAllOn(BtDatabase* db) {
  if (db) btMaskClear(&db->mask);
}

int32_t btGetLastError(const BtDatabase* db, BtTable** table, int32_t* op) {
  if (!db) return 0;
  if (table) *table = db->current;
  if (op) *op = db->lastOp;
  return db->lastStatus;
}

void btSetBlobBuffSize(BtDatabase* db, int32_t bytes) {
  if (db) db->blobRoom = bytes;
}

#ifndef KT_ISAMGATE
BtrvPreHook btSetPreHook(BtrvPreHook hook) { return btrvSetPreHook(hook); }
BtrvPostHook btSetPostHook(BtrvPostHook hook) { return btrvSetPostHook(hook); }
#endif

void btCheckText(const BtMismatch* m, char out[80]) {
  const char* name = m && m->table ? m->table->name : "";
  const int32_t kind = m ? m->kind : 0;
  // The key number appears only in the fallback text: keyNum 2 on table ORDERS gives "Bad key 2 in
  // ORDERS".
  std::string text = kind == 1   ? "Bad buffer length in "
                     : kind == 5 ? "Bad key buffer length in "
                                 : "Bad key " + std::to_string(m ? m->keyNum : 0) + " in ";
  setText(out, 80, (text + name).c_str());
}

int btDbtName(char out[PATH_MAX], const char* name, const char* dirList, int tryPlainName) {
  std::string found;
  if (!ktlFindFileHost(found, name, dirList, ".dbt", tryPlainName != 0)) return 0;
  // A path of exactly PATH_MAX characters leaves no room for its terminator, so it is refused
  // rather than cut.
  if (found.size() >= PATH_MAX) return 0;
  std::memcpy(out, found.c_str(), found.size() + 1);
  return 1;
}
