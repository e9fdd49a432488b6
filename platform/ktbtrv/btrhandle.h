// One call's arguments, and one open file of a client with its currency.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "btrstore.h"

struct BtrCall {
  uint16_t op;
  uint8_t* pos;
  uint8_t* data;
  uint32_t* dataLen;
  uint8_t* key;
  uint8_t keyLen;
  int8_t keyNum;
  int bias;  // the lock bias of a read: 0, 100, 200, 300 or 400
};

// Where a handle stands: on a record (physical currency, which step
// operations follow) and in a key (index currency, which get-next and
// get-previous follow).  Both survive the record's deletion, so the walks
// go on from its neighbours.
struct BtrCurrency {
  int64_t pos = 0;       // 0: no record
  bool present = false;  // false once the record was deleted here
  int key = -1;          // -1: no index currency
  std::string kb;        // the entry in that key: its normal form ...
  int64_t seq = 0;       // ... and its place among equal values
  int64_t ver = 0;       // the record's version when this handle last saw it
};

// The entries that follow a handle's index currency, read ahead in one
// statement for the get-nexts to come, or the records after its position
// for the step-nexts to come.  They hold while the file is as it was when
// they were read (the store's change stamp) and the handle still stands
// where the last of them it gave left it.
struct BtrAhead {
  static constexpr int kAheadByPosition = -2;
  // A row's entry and record lie in bytes: kb at kbAt, then the fixed part
  // and the tail one after the other from recAt.
  struct Row {
    int64_t seq, pos, ver;
    size_t kbAt, kbLen, recAt, fixedLen, tailLen;
  };
  int key = -1;  // the key read ahead on, kAheadByPosition, or -1
  uint64_t stamp = 0;
  std::string afterKb;   // the entry the first row follows
  int64_t afterSeq = 0;  // the seq of the entry the next row follows; in
                         // position order the position it follows
  std::vector<Row> rows;
  std::string bytes;
  size_t next = 0;
  size_t batch = 0;  // how many to read next time: grows while walks go on
  // The kb of the entry the next row follows: afterKb, or the last row's.
  std::string_view afterEntry() const {
    if (next == 0) return afterKb;
    const Row& r = rows[next - 1];
    return {bytes.data() + r.kbAt, r.kbLen};
  }
  // Empties the rows, keeping the room they took for the next ones.
  void clear() {
    rows.clear();
    bytes.clear();
    next = 0;
  }
  // Appends the row a read-ahead statement stands on (pos, ver, the fixed
  // part already checked and, when hasTail, the tail) with its entry kb, seq.
  void take(const BtrStmt& s, const uint8_t* fixed, size_t fixedLen, bool hasTail, const void* kb,
            size_t kbLen, int64_t seq);
};

// The record a handle's last read gave: its position, version and fixed
// part, and the file's stamp before the read (BtrStore::snapshotStamp).
// While the stamp holds, the record is as read, and a write of it need not
// read it again.  The image is the handle's own copy, or lies in the rows
// it read ahead (forgotten before they are read again).
struct BtrSeen {
  int64_t pos = 0, ver = 0;
  uint64_t stamp = 0;  // 0: nothing seen
  const char* ahead = nullptr;
  std::string own;
  void take(int64_t p, int64_t v, uint64_t s, const uint8_t* bytes, size_t length) {
    own.assign(reinterpret_cast<const char*>(bytes), length);
    pos = p;
    ver = v;
    stamp = s;
    ahead = nullptr;
  }
  void refer(int64_t p, int64_t v, uint64_t s, const char* at) {
    pos = p;
    ver = v;
    stamp = s;
    ahead = at;
  }
  const char* image() const { return ahead ? ahead : own.data(); }
  // Before the rows read ahead are read again.
  void leaveAhead() {
    if (ahead) *this = BtrSeen();
  }
};

struct BtrHandle {
  std::shared_ptr<BtrStore> store;
  bool readOnly = false;
  BtrCurrency cur;
  // Where the last chunk of this handle ended, for the next-in-record form.
  int64_t chunkPos = 0;
  uint64_t chunkEnd = 0;
  // Record locks of this handle's locking reads: the single lock, which
  // the next locking read or a write ends, and the multiple locks, which
  // last until unlocked or the transaction ends.
  int64_t singleLock = 0;
  std::set<int64_t> multiLocks;
  BtrAhead ahead;
  BtrSeen seen;
};

// The operations on an open file (btrread.cpp, btrwrite.cpp, btrchunk.cpp,
// btrstat.cpp); each returns the status and leaves nothing half done.
int16_t btrGetByKey(BtrHandle& h, BtrCall& c, BtrStore::Nav how, bool withData);
int16_t btrStep(BtrHandle& h, BtrCall& c, BtrStore::Step how);
int16_t btrGetPosition(BtrHandle& h, BtrCall& c);
int16_t btrGetDirect(BtrHandle& h, BtrCall& c);
int16_t btrInsert(BtrHandle& h, BtrCall& c);
int16_t btrUpdate(BtrHandle& h, BtrCall& c);
int16_t btrDelete(BtrHandle& h);
int16_t btrGetChunk(BtrHandle& h, BtrCall& c);
int16_t btrUpdateChunk(BtrHandle& h, BtrCall& c);
int16_t btrStat(BtrHandle& h, BtrCall& c);
int16_t btrUnlock(BtrHandle& h, BtrCall& c);
int16_t btrSetOwner(BtrHandle& h, BtrCall& c);
