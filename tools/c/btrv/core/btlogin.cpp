// Login and close of a database, its settings, and the dictionary version.
#include <algorithm>
#include <cstring>

#include "btrv/core/btdatabase.h"
#include "btrv/core/btstruct.h"
#include "core/cpcase.h"

namespace {

// Builds the BtDatabase record that the table code works through and tears it down again. The
// login variants all end in bshLoginEx4, which picks a client slot, opens the dictionary table
// through it and reads the dictionary version from that table. A login with no name, or with the
// SQL name, returns before a dictionary is opened. The setters change fields of the record that
// later opens and record clears read. btCloseDatabase undoes the login in reverse, since closing
// tables still needs the slot and the record.
constexpr const char* kSqlName = "SQL$";
constexpr int16_t kChooseSlot = -1;
constexpr int16_t kCallerId = -2;
constexpr int32_t kReadOnlyMode = -2;
constexpr uint8_t kAcsMark = 0xAC;
constexpr char kAcsName[] = "CASENSEN";
constexpr int32_t kVersionAt = 18;

bool isSqlName(const char* name) { return name && std::strcmp(name, kSqlName) == 0; }

void failInfo(BtErrorInfo* info, int32_t code, const char* text) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->code = code;
  std::memcpy(info->text, text, strnlen(text, sizeof info->text - 1));
}

// The slot the database's calls go through.
void chooseSlot(BtDatabase* db, const char* name, int16_t slot, const BtrvClientId* id) {
  // A name of its own gets a newly allocated slot, marked with ownSlot so that it is given back
  // later. A caller's slot number is used as it is and stays the caller's.
  if (slot == kChooseSlot) {
    if (!name || isSqlName(name)) {
      db->slot = kBtrvDefaultClient;
    } else {
      db->slot = btrvAllocClient(name, nullptr);
      db->ownSlot = 1;
    }
  } else if (slot == kCallerId) {
    db->slot = kBtrvOwnClientId;
    if (id) db->clientId = *id;
  } else {
    db->slot = uint16_t(slot);
  }
}

void releaseOwnSlot(BtDatabase* db) {
  // ownSlot is set whatever btrvAllocClient returned, so the two reserved slot values are tested
  // here as well and not freed.
  if (db->ownSlot && db->slot != kBtrvDefaultClient && db->slot != kBtrvOwnClientId)
    btrvFreeClient(db->slot);
}

void freeRecord(BtDatabase* db) {
  // Wipes the owner name before the memory goes back to a release function the caller may have
  // supplied.
  explicit_bzero(db->owner, sizeof db->owner);
  db->release(db);
}

// The VERSION record by key 1; 0 without it.
void readDictVersion(BtDatabase* db) {
  BtTable* t = db->dictTable;
  // The lookup needs key 1, so the table's own key number is saved and put back at the end,
  // whether or not the record is found.
  const int32_t keyNum = t->keyNum;
  t->keyNum = 1;
  // A zero byte, the seven letters and six more zeros. A shorter table key takes only its first
  // keyLen bytes, a longer one stays zero-filled.
  unsigned char key[14] = {0, 'V', 'E', 'R', 'S', 'I', 'O', 'N'};
  std::memset(t->key, 0, size_t(t->keyLen));
  std::memcpy(t->key, key, std::min<size_t>(sizeof key, size_t(t->keyLen)));
  int32_t version = 0;
  // The version occupies bytes 18 to 21, so a fixed record under 22 bytes gives version 0 instead
  // of a read past its data.
  if (btGet(t, 5, 0) == 0 && t->fixedLen >= kVersionAt + 4)
    std::memcpy(&version, static_cast<unsigned char*>(t->record) + kVersionAt, sizeof version);
  db->dictVersion = uint16_t(version);
  t->keyNum = keyNum;
}

}  // namespace

void btCollateNoCase(void* sequence, int32_t) {
  // Fills 265 bytes, which the caller must provide: the mark, eight name bytes without the
  // terminator, then one weight for each character. 'a' (97) has its weight at offset 106, and it
  // is that of 'A'.
  auto* out = static_cast<unsigned char*>(sequence);
  out[0] = kAcsMark;
  std::memcpy(out + 1, kAcsName, 8);
  for (int c = 0; c < 256; ++c) out[9 + c] = static_cast<unsigned char>(cpToUpper(c, cpKtOem));
}

BtDatabase* bshLoginEx4(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                        const char* owner, uint8_t report, uint8_t readOnly, BtErrorInfo* info,
                        const char* dataDir, int16_t slot, const BtrvClientId* id) {
  if (!alloc) alloc = btDefaultAlloc;
  if (!release) release = btDefaultRelease;
  if (info) std::memset(info, 0, sizeof *info);
  auto* db = static_cast<BtDatabase*>(alloc(sizeof(BtDatabase)));
  if (!db) {
    failInfo(info, 1, "bshLoginEx4");
    return nullptr;
  }
  btInitDatabase(db);
  db->alloc = alloc;
  db->release = release;
  db->collate = btCollateNoCase;
  // Only the pointer is kept, and every later open reads it, so the string must outlive the
  // database.
  db->dataDir = dataDir;
  db->hostFlags = 0;
  chooseSlot(db, name, slot, id);
  db->sqlMode = isSqlName(name);
  // The SQL name is no file, so from here it counts as no name and the login ends without a
  // dictionary table.
  if (db->sqlMode) name = nullptr;
  if (proc) db->errorProc = proc;
  for (int32_t status : {9, 4, 5}) btMaskSet(&db->mask, status);
  if (owner && *owner) std::memcpy(db->owner, owner, strnlen(owner, sizeof db->owner - 1));
  db->reportErrors = report;
  if (!name) return db;
  db->dictTable = btOpenTableFile(db, name, db->owner, readOnly ? kReadOnlyMode : 0);
  if (!db->dictTable) {
    if (info) {
      *info = db->errorInfo;
      info->sqlMode = db->sqlMode;
    }
    releaseOwnSlot(db);
    freeRecord(db);
    return nullptr;
  }
  readDictVersion(db);
  return db;
}

BtDatabase* bshLoginEx3(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                        const char* owner, uint8_t report, uint8_t readOnly, BtErrorInfo* info,
                        const char* dataDir, int16_t slot) {
  // This signature carries no client id, so a request for the caller's id (-2) becomes the
  // automatic choice (-1).
  return bshLoginEx4(name, proc, alloc, release, owner, report, readOnly, info, dataDir,
                     slot == kCallerId ? kChooseSlot : slot, nullptr);
}

BtDatabase* bshLoginEx2(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                        const char* owner, uint8_t report, uint8_t readOnly, BtErrorInfo* info,
                        const char* dataDir) {
  return bshLoginEx4(name, proc, alloc, release, owner, report, readOnly, info, dataDir,
                     kChooseSlot, nullptr);
}

BtDatabase* bshLoginEx(const char* name, uint8_t readOnly, BtErrorInfo* info) {
  return bshLoginEx2(name, nullptr, nullptr, nullptr, nullptr, 1, readOnly, info, nullptr);
}

BtDatabase* bshLoginAlloc(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                          const char* owner, uint8_t report, uint8_t readOnly) {
  return bshLoginEx2(name, proc, alloc, release, owner, report, readOnly, nullptr, nullptr);
}

BtDatabase* bshLogin(const char* name, BtErrorProc proc, const char* owner, uint8_t report) {
  return bshLoginInfo(name, proc, owner, report, nullptr);
}

BtDatabase* bshLoginInfo(const char* name, BtErrorProc proc, const char* owner, uint8_t report,
                         BtErrorInfo* info) {
  // Logins through here, bshLogin included, open the dictionary read-only.
  return bshLoginEx2(name, proc, nullptr, nullptr, owner, report, 1, info, nullptr);
}

void btCloseDatabase(BtDatabase* db) {
  if (!db) return;
  // Structures and the dictionary table go first, because the table close still calls through the
  // slot and frees with the record's release function.
  StrucFreeAll(db);
  btCloseTableFile(db->dictTable);
  db->dictTable = nullptr;
  releaseOwnSlot(db);
  freeRecord(db);
}

int32_t btSetBlobTypeRaw(BtDatabase* db, int32_t type) {
  if (!db) return -1;
  const int32_t old = db->blobType;
  // Kept as one byte, so 256 is stored as 0. btOpenTableFile reads it at open time; tables already
  // open keep their layout.
  db->blobType = uint8_t(type);
  return old;
}

int32_t btSetSqlMode(BtDatabase* db, uint8_t flag) {
  if (!db) return -1;
  db->sqlMode = flag;
  return 0;
}

BtCollateFn btSetAltColProc(BtDatabase* db, BtCollateFn proc, int32_t word) {
  if (!db) return nullptr;
  const BtCollateFn old = db->collate;
  db->collate = proc;
  db->collateWord = word;
  return old;
}

int32_t btSetLockFlag(BtDatabase* db, int32_t bias) {
  if (!db) return -1;
  db->lockBias = bias;
  return 0;
}

BtErrorInfo* btGetErrorInfo(BtDatabase* db, int32_t* count) {
  if (!db) return nullptr;
  if (count) *count = 1;
  // Points into the database record, so it is valid only until btCloseDatabase.
  return &db->errorInfo;
}

int32_t btStopClient() {
  uint8_t pos[128] = {};
  uint32_t len = 0;
  return btrvCall(kBtrvOpStop, pos, nullptr, &len, nullptr, 0, 0, kBtrvDefaultClient);
}

BtTable* btDictionaryTable(BtDatabase* db) { return db ? db->dictTable : nullptr; }
