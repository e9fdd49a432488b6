// Memory files and the file cache.
//
// A memory file is a BtrvFile of kind 1 over a memory recordset
// (mdb/mdb.h): its position block holds the cursor in its first 8 bytes,
// its data buffer is the cursor's record buffer, its key buffers are as
// long as the template's longest key, its data length is the record length
// and its buffer length the maximum record length; the whole file layer
// serves it.  btrvCreateMemFile answers 0, or -201 when anything fails (a
// non-zero thread status that is already there stays and is answered), the
// failure name holding the name; each memory-file function leaves its
// result as the thread's last status.  btrvCreateMemFileFromDict builds
// the template from a dictionary structure (types mapped to memory types,
// one key per run of segments, unique unless the first segment allows
// duplicates, descending by flag 0x40, an AUTOINC segment's field the
// autoincrement field with step -1); the recordset owns that template.
//
// The cache binds a recordset to a record-manager file (bmdbAssign, -102
// when bound; bmdbUnassign, -103 when not).  btrvAssignMemFile also counts
// the file's bindings and makes the first memory file its alias target;
// btrvSetAlias sends the file's operations to it.
//
// Precache reads the bound file (get first, get next on its current key,
// the position after each) into memory with flags 4 and 8 and the position
// in a 4-byte cell as the record's user word; with merge, positions already
// held are skipped.  The callback sees BEGIN, BEFORE_INS (-3 skips, other
// non-zero ends), AFTER_INS (-5: the file's buffer was changed, the memory
// record takes it), and FAIL or END (whose answer is the result); 4 and 9
// end well.
//
// Synchronise writes the differences back: unless told not to, every file
// record must be held in memory (stage 20, -101 otherwise); then two
// passes in key-0 order, deleted records first, skip records already
// flagged 32 and, when filtered, those the memory file's callbacks reject.
// A record in the file is read by its position and must equal its
// before-image (stage 7, -101: somebody else changed it) before it is
// updated or deleted; a new record is inserted (its autoincrement field
// zeroed unless given) and its position kept.  Handlers answer -3 to skip
// a record, anything else non-zero stops at the step's stage.  A record a
// handler or the record manager changed is stored back; each handled
// record gets flag 32.  The stage and status of the last failure are kept
// process-wide (bmdbGetSyncError).  A synchronisation that stops has
// written the records before it and begins no transaction: flag 32 lets a
// repeated run skip them.
//
// Confirm drops the records flagged deleted, renews the before-images of
// changed records and those without one, sets flags 4 and 8, clears 1 and
// 32.  Clear removes every record; purge removes them through the cursor
// with deleted records included (4 and 9 count as 0).
#pragma once

#include <cstdint>

#include "btrv/btrvfile.h"
#include "mdb/mdb.h"

enum BmdbPrecacheEvent : int32_t {
  BMDB_PRECACHE_BEGIN = 1,
  BMDB_PRECACHE_END = 2,
  BMDB_PRECACHE_FAIL = 3,
  BMDB_PRECACHE_BEFORE_INS = 4,
  BMDB_PRECACHE_AFTER_INS = 5,
};

enum BmdbSyncEvent : int32_t {
  BMDB_SYNC_BEGIN = 1,
  BMDB_SYNC_END = 2,
  BMDB_SYNC_FAIL = 3,
  BMDB_SYNC_BEFORE_INS = 4,
  BMDB_SYNC_AFTER_INS = 5,
  BMDB_SYNC_BEFORE_UPD = 6,
  BMDB_SYNC_AFTER_UPD = 7,
  BMDB_SYNC_BEFORE_DEL = 8,
  BMDB_SYNC_AFTER_DEL = 9,
  BMDB_SYNC_NO_ACTION = 10,
};

inline constexpr int32_t kBmdbSkip = -3;
inline constexpr int32_t kBmdbChangedBuffer = -5;
inline constexpr int32_t kBmdbConflict = -101;
inline constexpr int32_t kBmdbBound = -102;
inline constexpr int32_t kBmdbUnbound = -103;
inline constexpr int32_t kBmdbNoCursor = -104;
inline constexpr int32_t kBmdbMemFileFailed = -201;

typedef int32_t (*BmdbPrecacheFn)(int32_t event, void* data, intptr_t user);
typedef int32_t (*BmdbSyncFn)(int32_t event, void* record, intptr_t user);

int32_t bmdbAssign(MdbRecordset* rs, BtrvFile* file);
int32_t bmdbUnassign(MdbRecordset* rs);
BtrvFile* bmdbBoundFile(const MdbRecordset* rs);
int32_t bmdbPrecacheEx(MdbRecordset* rs, bool merge, BmdbPrecacheFn callback, intptr_t user);
int32_t bmdbSyncEx2(MdbRecordset* rs, bool noCheck, BmdbSyncFn handler, intptr_t user,
                    bool filtered);
int32_t bmdbConfirmSyncEx(MdbRecordset* rs, bool filtered);
// The stage of the last synchronisation failure; its status through the
// pointer.
int32_t bmdbGetSyncError(int32_t* status);
void bmdbSetSyncError(int32_t stage, int32_t status);
// Frees a record's position cell.
void bmdbFreePosition(void* cell);

int32_t btrvCreateMemFile(BtrvFile** file, MdbTemplate* t, const char* name);
int32_t btrvCreateMemFile(BtrvFile** file, MdbTemplate* t);
int32_t btrvCreateMemFileFromDict(BtrvFile** file, const char* structName, const char* dictName,
                                  int32_t flag);
MdbRecordset* btrvMemFileRecordset(const BtrvFile* memFile);
MdbCursor* btrvMemFileCursor(const BtrvFile* memFile);
BtrvFile* btrvMemFileBinding(const BtrvFile* memFile);
int32_t btrvAssignMemFile(BtrvFile* memFile, BtrvFile* file);
int32_t btrvUnassignMemFile(BtrvFile* memFile);
void btrvSetAlias(BtrvFile* file, int flag);
int32_t btrvPrecacheMemFile(BtrvFile* memFile, bool merge, BmdbPrecacheFn callback = nullptr,
                            intptr_t user = 0);
int32_t btrvSyncMemFile(BtrvFile* memFile, bool noCheck, BmdbSyncFn handler = nullptr,
                        intptr_t user = 0, bool filtered = false);
int32_t btrvConfirmMemFile(BtrvFile* memFile, bool filtered = false);
int32_t btrvClearMemFile(BtrvFile* memFile);
int32_t btrvPurgeMemFile(BtrvFile* memFile);
