// The file cache: precache, synchronisation and confirm of a recordset
// bound to a record-manager file.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "mdb/bmdb.h"
#include "mdb/mdbinternal.h"
#include "mdb/mdbtrace.h"

namespace {

// Copies records between a recordset and the record-manager file bound to it, and settles their
// flags afterwards. Precache walks the file and inserts what it reads; synchronisation writes
// memory changes to the file through SyncStep; confirm then makes the memory state the new
// baseline without touching the file. The steps share the record flags and the 4-byte position
// cell: precache or an insert fills the cell, and a later synchronisation finds the record by it.
// Confirm does not test the synchronised flag, so it belongs after a synchronisation that
// succeeded.
constexpr int32_t kNotFound = 4;
constexpr int32_t kEnd = 9;
constexpr int32_t kBadLength = 22;
constexpr BtrvOp kGetFirst = 12;
constexpr BtrvOp kGetNext = 6;
constexpr BtrvOp kUpdate = 3;
constexpr BtrvOp kDelete = 4;
constexpr BtrvOp kInsert = 2;

// bmdbSyncEx2 zeroes both on entry, so stage 0 afterwards means that no step of the latest run
// stopped it.
int32_t syncStage = 0;
int32_t syncStatus = 0;

// Indexed by the event number: the empty entry fills slot 0 because events start at 1, and the
// order must follow BmdbPrecacheEvent.
const char* const kPrecacheEvents[] = {"",
                                       "BMDB_PRECACHE_BEGIN",
                                       "BMDB_PRECACHE_END",
                                       "BMDB_PRECACHE_FAIL",
                                       "BMDB_PRECACHE_BEFORE_INS",
                                       "BMDB_PRECACHE_AFTER_INS"};
// Indexed by BmdbSyncEvent in the same way; a new event needs its name at the matching place.
const char* const kSyncEvents[] = {"",
                                   "BMDB_SYNC_BEGIN",
                                   "BMDB_SYNC_END",
                                   "BMDB_SYNC_FAIL",
                                   "BMDB_SYNC_BEFORE_INS",
                                   "BMDB_SYNC_AFTER_INS",
                                   "BMDB_SYNC_BEFORE_UPD",
                                   "BMDB_SYNC_AFTER_UPD",
                                   "BMDB_SYNC_BEFORE_DEL",
                                   "BMDB_SYNC_AFTER_DEL",
                                   "BMDB_SYNC_NO_ACTION"};

void caching(const char* op, const char* format, auto... args) {
  mdbTrace("bmdb", "Caching", op, format, args...);
}

// A null callback counts as the answer 0, so the callers need no test of their own.
int32_t precacheCall(BmdbPrecacheFn fn, int32_t event, void* data, intptr_t user) {
  const int32_t result = fn ? fn(event, data, user) : 0;
  caching("PrecacheHandlerCalled", "Precache handler called.handler=%p action=%s result=%d",
          reinterpret_cast<void*>(fn), kPrecacheEvents[event], result);
  return result;
}

int32_t syncCall(BmdbSyncFn fn, int32_t event, void* record, intptr_t user) {
  const int32_t result = fn ? fn(event, record, user) : 0;
  caching("SyncHandlerCalled", "Sync handler called.handler=%p action=%s result=%d",
          reinterpret_cast<void*>(fn), kSyncEvents[event], result);
  return result;
}

// The cell is untyped memory, hence the memcpy. A record without a cell gives 0, which is why
// heldPositions tests the cell first instead of relying on the number.
int32_t positionOf(const MdbRecord* r) {
  int32_t pos = 0;
  if (r->user) std::memcpy(&pos, r->user, sizeof pos);
  return pos;
}

// The positions the recordset's records hold.
std::unordered_set<int32_t> heldPositions(const MdbRecordset* rs) {
  // Records flagged deleted are in this list too and count as held, so a file record that waits
  // for its deletion does not look like a foreign one. Building the set may throw bad_alloc, which
  // the callers turn into -1.
  std::unordered_set<int32_t> held;
  for (const MdbRecord* r = rs->lists[0].first; r; r = r->links[0].next)
    if (r->user) held.insert(positionOf(r));
  return held;
}

// The records of key 0 in order: a pass works on what was there at its
// start, whatever its steps change in the order.
std::vector<MdbRecord*> inKeyOrder(const MdbRecordset* rs) {
  std::vector<MdbRecord*> out;
  out.reserve(rs->count);
  for (MdbRecord* r = rs->lists[0].first; r; r = r->links[0].next) out.push_back(r);
  return out;
}

// The bound file's own operations: its alias does not apply to the cache.
class RealFile {
 public:
  // The destructor puts the flag back on every way out, so the object's scope decides which
  // callbacks run with the alias off.
  explicit RealFile(BtrvFile* file) : file_(file), alias_(file->aliasFlag) { file->aliasFlag = 0; }
  ~RealFile() { file_->aliasFlag = alias_; }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

 private:
  BtrvFile* file_;
  uint8_t alias_;
};

// Reads the file from the first record; each record's position goes to
// visit with the record in the file's buffer.  0 at the end.
template <class Visit>
int32_t walkFile(BtrvFile* file, Visit visit) {
  // The end statuses are tested before the position is read, so they apply to the get alone; a
  // non-zero answer from visit ends the walk and is returned unchanged. The next get continues
  // from the file's current record, so visit must not move the file.
  for (int32_t status = btrvGet(file, kGetFirst);; status = btrvGet(file, kGetNext)) {
    if (status == kEnd || status == kNotFound) {
      // Reaching the end is the normal outcome, so its status must not stay behind as the thread's
      // last one.
      btrvStatus()->lastStatus = 0;
      return 0;
    }
    if (status == 0) status = btrvGetPos(file);
    if (status == 0) status = visit(file->savedPos);
    if (status != 0) return status;
  }
}

// The memory file's callbacks judge the record in its buffers.
bool rejectedByFile(BtrvFile* memFile, MdbRecord* r) {
  // Without a filter or range limit nothing is rejected. Otherwise the record overwrites the
  // memory file's data and key buffers, and whatever they held is lost. The data buffer is also
  // the cursor's buffer, so it has to be filled before the key is built from it.
  if (!memFile || (!memFile->filter && !memFile->rangeLimit)) return false;
  MdbCursor* own = btrvMemFileCursor(memFile);
  std::memcpy(memFile->data, r->data, r->dataLen);
  memFile->dataLen = r->dataLen;
  mdbKeyCopy(own, memFile->key, false);
  return (memFile->rangeLimit && memFile->rangeLimit(memFile)) ||
         (memFile->filter && memFile->filter(memFile));
}

// A record confirm removes is no longer the memory file's current record
// nor a neighbour it remembers.
void forget(BtrvFile* memFile, const MdbRecord* r) {
  // Has to run before the record is freed, or the memory file's cursor would keep pointers to
  // released memory.
  MdbCursor* own = btrvMemFileCursor(memFile);
  if (!own) return;
  if (own->current == r) own->current = nullptr;
  for (MdbRecord** slot : {&own->prev, &own->next, &own->prevDistinct, &own->nextDistinct})
    if (*slot == r) *slot = nullptr;
}

// Stage 0 means go on; any other stage names the step that stopped, and status says why.
struct Stop {
  int32_t stage;
  int32_t status;
};

// One record of a pass; a stage and status when it stops the pass.
class SyncStep {
 public:
  SyncStep(MdbRecordset* rs, MdbCursor* c, BtrvFile* file, BmdbSyncFn handler, intptr_t user)
      : rs_(rs), c_(c), file_(file), handler_(handler), user_(user) {}

  // Picks the action from two flags: a record in the file is checked and then deleted, updated or
  // just reported; a new one is inserted. A record both new and deleted has nothing in the file to
  // remove and is passed over. A skipped or stopped record does not get the synchronised flag, so
  // a repeated run offers it again.
  Stop run(MdbRecord* r) {
    skipped_ = false;
    mdbSetPos(c_, r);
    const bool deleted = r->flags & kMdbDeleted;
    Stop stop{0, 0};
    if (r->flags & kMdbInFile)
      stop = inFile(r, deleted);
    else if (!deleted)
      stop = insert(r);
    else
      return {0, 0};
    if (stop.stage != 0 || skipped_) return stop;
    // The handler and the record manager work on the cursor's buffer, not on the record itself. A
    // difference in length or bytes therefore means one of them changed it, and the update stores
    // the buffer back.
    if (!deleted && (c_->dataLen != r->dataLen || std::memcmp(c_->buffer, r->data, r->dataLen))) {
      if (int32_t s = mdbUpdate(c_); s != 0) return {19, s};
    }
    r->flags |= kMdbSynced;
    return {0, 0};
  }

 private:
  // 0 goes on, the stage's stop otherwise; -3 marks the record skipped.
  bool ask(int32_t event, int32_t stage, Stop* stop) {
    // Skipping is possible only before a write. For example, -3 to BEFORE_UPD leaves the stop at
    // stage 0 and marks the record skipped, while -3 to AFTER_UPD stops the pass at stage 10 with
    // status -3.
    const int32_t answer = syncCall(handler_, event, c_->buffer, user_);
    if (answer == kBmdbSkip && (event == BMDB_SYNC_BEFORE_UPD || event == BMDB_SYNC_BEFORE_DEL ||
                                event == BMDB_SYNC_BEFORE_INS)) {
      skipped_ = true;
      return false;
    }
    if (answer != 0) *stop = {stage, answer};
    return answer == 0;
  }

  void toFile() {
    std::memcpy(file_->data, c_->buffer, c_->dataLen);
    file_->dataLen = c_->dataLen;
  }

  Stop inFile(MdbRecord* r, bool deleted) {
    Stop stop{0, 0};
    // Besides making the record current for the update or delete below, this brings its present
    // content into the file's buffer for the comparison. That must happen before toFile overwrites
    // the buffer.
    if (int32_t s = btrvGotoPos(file_, positionOf(r)); s != 0) return {6, s};
    if ((r->flags & kMdbHasBefore) &&
        (file_->dataLen != r->beforeLen || std::memcmp(file_->data, r->before, r->beforeLen)))
      return {7, kBmdbConflict};
    if (deleted) {
      if (!ask(BMDB_SYNC_BEFORE_DEL, 11, &stop)) return stop;
      if (int32_t s = btrvDoOp(file_, kDelete); s != 0) return {12, s};
      caching("Sync", "Sync - Delete rec=%p", static_cast<void*>(r));
      ask(BMDB_SYNC_AFTER_DEL, 13, &stop);
    } else if (r->flags & kMdbChanged) {
      if (!ask(BMDB_SYNC_BEFORE_UPD, 8, &stop)) return stop;
      toFile();
      if (int32_t s = btrvDoOp(file_, kUpdate); s != 0) return {9, s};
      caching("Sync", "Sync - Update rec=%p", static_cast<void*>(r));
      ask(BMDB_SYNC_AFTER_UPD, 10, &stop);
    } else {
      ask(BMDB_SYNC_NO_ACTION, 14, &stop);
    }
    return stop;
  }

  Stop insert(MdbRecord* r) {
    Stop stop{0, 0};
    if (!ask(BMDB_SYNC_BEFORE_INS, 15, &stop)) return stop;
    const MdbTemplate* t = rs_->t;
    // A zero asks the record manager to assign the number. A value the caller gave is left as it
    // is.
    if (t->autoIncField >= 0 && !(r->flags & kMdbAutoGiven)) {
      const MdbField& f = t->fields[t->autoIncField];
      std::memset(c_->buffer + f.offset, 0, static_cast<size_t>(f.length));
    }
    toFile();
    if (int32_t s = btrvDoOp(file_, kInsert); s != 0) return {16, s};
    caching("Sync", "Sync - Insert rec=%p", static_cast<void*>(r));
    // Fetches the assigned number. The buffer now differs from the record, so run stores it into
    // the memory record as well.
    if (t->autoIncField >= 0) std::memcpy(c_->buffer, file_->data, c_->dataLen);
    if (int32_t s = btrvGetPos(file_); s != 0) return {17, s};
    // An existing cell is reused. The in-file flag is not set here: until confirm sets it, the
    // synchronised flag is what keeps a repeated run from inserting the record twice.
    if (!r->user && !(r->user = std::malloc(sizeof(int32_t)))) return {21, -1};
    std::memcpy(r->user, &file_->savedPos, sizeof(int32_t));
    ask(BMDB_SYNC_AFTER_INS, 18, &stop);
    return stop;
  }

  MdbRecordset* rs_;
  MdbCursor* c_;
  BtrvFile* file_;
  BmdbSyncFn handler_;
  intptr_t user_;
  bool skipped_ = false;
};

// Frees the cursor on every return path.
struct CursorHolder {
  MdbCursor* c;
  ~CursorHolder() { mdbCursorFree(c); }
};

}  // namespace

int32_t bmdbGetSyncError(int32_t* status) {
  if (status) *status = syncStatus;
  return syncStage;
}

void bmdbSetSyncError(int32_t stage, int32_t status) {
  syncStage = stage;
  syncStatus = status;
}

// An unbound recordset or a missing cursor returns before any event. From BEGIN on, exactly one of
// FAIL and END follows, even when BEGIN itself refuses; the answer to FAIL is ignored.
int32_t bmdbPrecacheEx(MdbRecordset* rs, bool merge, BmdbPrecacheFn callback, intptr_t user) {
  BtrvFile* file = bmdbBoundFile(rs);
  if (!file) return kBmdbUnbound;
  caching("BeginPrecache", "bmdbPrecacheEx: struct=%s rs=%p file=%p merge=%s", mdbStructName(rs->t),
          static_cast<void*>(rs), static_cast<void*>(file), merge ? "true" : "false");
  CursorHolder cursor{mdbCursorNew(rs)};
  MdbCursor* c = cursor.c;
  if (!c) return kBmdbNoCursor;
  int32_t result = precacheCall(callback, BMDB_PRECACHE_BEGIN, nullptr, user);
  if (result == 0) {
    // Covers the walk only: BEGIN, END and FAIL are called with the file's alias as the caller
    // left it.
    RealFile real(file);
    std::unordered_set<int32_t> held;
    try {
      if (merge) held = heldPositions(rs);
    } catch (const std::bad_alloc&) {
      result = -1;
    }
    if (result == 0)
      result = walkFile(file, [&](int32_t position) -> int32_t {
        if (merge && held.count(position)) return 0;
        const int32_t before = precacheCall(callback, BMDB_PRECACHE_BEFORE_INS, file->data, user);
        if (before == kBmdbSkip) return 0;
        if (before != 0) return before;
        // Tested after the callback, which may have changed the buffer, and before the copy into
        // the cursor's buffer. With a maximum of 100, a record of 120 bytes ends the precache with
        // 22.
        if (file->dataLen > rs->t->maxRecordLen) return kBadLength;
        auto* cell = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
        if (!cell) return -1;
        *cell = position;
        std::memcpy(c->buffer, file->data, file->dataLen);
        c->dataLen = file->dataLen;
        // The flags mark the record as known to the file, so a later synchronisation does not
        // insert it again. On success the cell belongs to the record; on failure it is still ours
        // to free.
        if (int32_t s = mdbInsertEx(c, kMdbInFile | kMdbHasBefore, cell); s != 0) {
          std::free(cell);
          return s;
        }
        const int32_t after = precacheCall(callback, BMDB_PRECACHE_AFTER_INS, file->data, user);
        if (after == kBmdbChangedBuffer) {
          std::memcpy(c->buffer, file->data, file->dataLen);
          c->dataLen = file->dataLen;
          return mdbUpdate(c);
        }
        return after;
      });
  }
  if (result != 0)
    precacheCall(callback, BMDB_PRECACHE_FAIL, nullptr, user);
  else
    result = precacheCall(callback, BMDB_PRECACHE_END, nullptr, user);
  caching("EndPrecache", "bmdbPrecacheEx: struct=%s rs=%p file=%p result=%d", mdbStructName(rs->t),
          static_cast<void*>(rs), static_cast<void*>(file), result);
  return result;
}

// Runs in a fixed order: BEGIN, the check for foreign records, the cursor, then the two passes.
// The check comes before the first write, so a conflict found there leaves the file unchanged.
// Unlike in precache, the alias stays off until the function returns, END and FAIL included.
int32_t bmdbSyncEx2(MdbRecordset* rs, bool noCheck, BmdbSyncFn handler, intptr_t user,
                    bool filtered) {
  bmdbSetSyncError(0, 0);
  BtrvFile* file = bmdbBoundFile(rs);
  if (!file) {
    bmdbSetSyncError(1, kBmdbUnbound);
    return kBmdbUnbound;
  }
  caching("BeginSync", "bmdbSyncEx2: struct=%s rs=%p file=%p noExternalInsertionCheck=%s",
          mdbStructName(rs->t), static_cast<void*>(rs), static_cast<void*>(file),
          noCheck ? "true" : "false");
  Stop stop{0, 0};
  CursorHolder cursor{nullptr};
  if (int32_t begin = syncCall(handler, BMDB_SYNC_BEGIN, nullptr, user); begin != 0)
    stop = {2, begin};
  RealFile real(file);
  if (stop.stage == 0 && !noCheck) {
    try {
      const std::unordered_set<int32_t> held = heldPositions(rs);
      const int32_t s = walkFile(
          file, [&](int32_t position) { return held.count(position) ? 0 : kBmdbConflict; });
      if (s != 0) stop = {20, s};
    } catch (const std::bad_alloc&) {
      stop = {20, -1};
    }
  }
  if (stop.stage == 0 && !(cursor.c = mdbCursorNew(rs))) stop = {3, kBmdbConflict};
  if (stop.stage == 0) {
    // Pass 0 positions the cursor on records flagged deleted, which it must therefore be able to
    // see.
    mdbSetIncludeDeleted(cursor.c, 1);
    auto* memFile = static_cast<BtrvFile*>(rs->file);
    SyncStep step(rs, cursor.c, file, handler, user);
    for (int pass = 0; pass < 2 && stop.stage == 0; ++pass) {
      std::vector<MdbRecord*> records;
      try {
        records = inKeyOrder(rs);
      } catch (const std::bad_alloc&) {
        stop = {21, -1};
      }
      for (MdbRecord* r : records) {
        if (stop.stage != 0) break;
        // Pass 0 takes the deleted records and pass 1 the rest. A deleted record gives true !=
        // true in pass 0 and is handled, then true != false in pass 1 and is passed over. A key
        // value freed by a deletion can thus be used by an insert of the same run.
        if (((r->flags & kMdbDeleted) != 0) != (pass == 0) || (r->flags & kMdbSynced)) continue;
        if (filtered && rejectedByFile(memFile, r)) continue;
        stop = step.run(r);
      }
    }
  }
  int32_t result = stop.status;
  if (stop.stage != 0) bmdbSetSyncError(stop.stage, stop.status);
  // A non-zero answer to END becomes the result but is not recorded as a sync error, so the stage
  // stays 0.
  if (result != 0)
    syncCall(handler, BMDB_SYNC_FAIL, nullptr, user);
  else
    result = syncCall(handler, BMDB_SYNC_END, nullptr, user);
  caching("EndSync", "bmdbSyncEx2: struct=%s rs=%p file=%p result=%d", mdbStructName(rs->t),
          static_cast<void*>(rs), static_cast<void*>(file), result);
  return result;
}

// Works in memory alone; the bound file is looked up just for the trace.
int32_t bmdbConfirmSyncEx(MdbRecordset* rs, bool filtered) {
  BtrvFile* file = bmdbBoundFile(rs);
  caching("BeginConfirmSync", "bmdbConfirmSyncEx: struct=%s rs=%p file=%p", mdbStructName(rs->t),
          static_cast<void*>(rs), static_cast<void*>(file));
  CursorHolder cursor{mdbCursorNew(rs)};
  int32_t result = cursor.c ? 0 : kBmdbConflict;
  if (result == 0) {
    mdbSetIncludeDeleted(cursor.c, 1);
    auto* memFile = static_cast<BtrvFile*>(rs->file);
    // The loop unlinks and frees records, so it walks a copy of the list instead of the links.
    std::vector<MdbRecord*> records;
    try {
      records = inKeyOrder(rs);
    } catch (const std::bad_alloc&) {
      result = -1;
    }
    for (MdbRecord* r : records) {
      if (result != 0) break;
      if (filtered && rejectedByFile(memFile, r)) continue;
      if (r->flags & kMdbDeleted) {
        // The order matters: the memory file's cursor lets go of the record, then the lists do,
        // and last its memory and position cell are released.
        forget(memFile, r);
        mdbUnlinkAll(rs, r);
        mdbFreeRecord(r, bmdbFreePosition);
        continue;
      }
      // A failed renewal leaves the loop before the flags change, so the record still counts as
      // changed. By the flag numbers, a changed and written record goes from 45 (1+4+8+32) to 12
      // (4+8).
      if (!(r->flags & kMdbHasBefore) || (r->flags & kMdbChanged)) {
        if ((result = mdbRenewBefore(r)) != 0) break;
        r->flags = (r->flags | kMdbInFile | kMdbHasBefore) & ~kMdbChanged;
      }
      r->flags &= ~kMdbSynced;
    }
  }
  caching("EndConfirmSync", "bmdbConfirmSyncEx: struct=%s rs=%p file=%p result=%d",
          mdbStructName(rs->t), static_cast<void*>(rs), static_cast<void*>(file), result);
  return result;
}
