// One record-manager file as one SQLite database, reached through one
// connection (each client holds its own connection to each file it opens).
//
// The database holds exactly:
//   meta(k TEXT PRIMARY KEY, v BLOB)  "format", "file" (16 bytes), "keys"
//                                     (16 bytes a segment), "acs" (265 bytes)
//   rec(pos INTEGER PRIMARY KEY, ver INTEGER NOT NULL, fixed BLOB NOT NULL,
//       tail BLOB)
//   k<n>(kb BLOB, seq INTEGER, pos INTEGER, PRIMARY KEY(kb, seq)) WITHOUT
//       ROWID for every key number n, indexed on pos (k<n>pos) when the key
//       allows duplicates; the table of the layout's first key also carries
//       a copy of each record in it, (kb, seq, pos, ver INTEGER NOT NULL,
//       fixed BLOB NOT NULL, tail BLOB), so that a walk over that key
//       reads one table in order
// kb is the key's normal form (btrkeyform.h); seq orders equal values in the
// order they were inserted (0 in keys without duplicates, whose entry the
// record's own bytes name); pos is the record's position, which is never
// given out twice: a new record takes one above every record and above
// meta "top", the highest position a deletion left above all records.
// Files of the earlier format ("ktbtrv 1": rec AUTOINCREMENT, every key
// indexed on pos, no copies) are read and written in their own form.
// Journal WAL, synchronous NORMAL.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "btrlayout.h"
#include "btrlock.h"
#include "btrsql.h"

class BtrStore;

using Inode = std::pair<dev_t, ino_t>;

// The record-manager transaction of one client, which every store of the
// client joins at its first write inside it.  Its address names the client
// in the wait-for graph.
struct BtrTrnState {
  bool active = false;
  bool exclusive = false;
  // A write error made SQLite give up a file's part of the transaction:
  // every further write in it and its end answer 98.
  bool lost = false;
  std::vector<std::shared_ptr<BtrStore>> touched;
};

// Whether a file of the format indexes the key's table on pos, and whether
// the key's table carries a copy of each record.
bool btrPosIndexed(int format, const BtrKey& key);
bool btrCarriesRecord(int format, const BtrFileLayout& layout, const BtrKey& key);
// The layout and format of an open database: 0, or 30 when it is not one
// of our files.
int16_t btrReadFileLayout(sqlite3* db, BtrFileLayout& layout, int& format);
// Keeps a freed position ?1 from being given out again (the second format).
extern const char* const kBtrKeepTopSql;

class BtrStore : public std::enable_shared_from_this<BtrStore> {
 public:
  // 12 when there is no such file, 30 when it is not a record-manager file.
  static int16_t open(const std::string& path, BtrTrnState& trn, std::shared_ptr<BtrStore>& out);
  // Creates the file from a checked layout, replacing a file of the
  // name only when replace is set (else 59), and never one that is open
  // anywhere (85).  The new file appears whole or not at all.
  static int16_t create(const std::string& path, const BtrFileLayout& layout, bool replace);

  ~BtrStore();
  BtrStore(const BtrStore&) = delete;
  BtrStore& operator=(const BtrStore&) = delete;

  const BtrFileLayout& layout() const { return layout_; }
  sqlite3* db() const { return db_; }

  BtrLocks& locks() { return *locks_; }
  // Opened for reading only: the file or its place cannot be written here.
  bool readOnly() const { return readOnly_; }
  // Whether the path still names this store's file.
  bool stillAt(const std::string& path) const;
  // The meta record of the file's owner name ("" without one), and its
  // first setting.
  std::string ownerRecord();
  void setOwnerRecord(const std::string& record);

  // One write: BEGIN IMMEDIATE (78 when another's write lock outlasts the
  // wait), then commit or roll back.  Inside the client's transaction the
  // first write takes the write lock until the transaction ends (and, for
  // an exclusive one, the file's transaction lock: 85 when another holds
  // it).  There a write that fails before it wrote anything leaves nothing
  // to undo; one that may fail after another of its statements wrote asks
  // for a savepoint first (guardWrite), which undoes it alone.  An
  // unguarded write that fails with part of it written loses the whole
  // transaction (every further write and the end answer 98).
  void begin();
  void guardWrite();
  void commit();
  void rollback();
  bool inTransaction() const { return trn_.active; }
  // Inside an exclusive transaction, takes the file's transaction lock at
  // the first write or locking read: 0, or 85 when another holds it.
  // Outside one, 85 when another client's exclusive transaction holds it.
  int16_t claimFile();
  // Whether the client's exclusive transaction holds the file's lock here.
  bool holdsFileLock() const { return fileLocked_; }
  // Keeps a hold on a record's lock until the transaction ends.  Under an
  // exclusive transaction's file lock the hold is given back at once: the
  // file lock refuses every other client's record lock and write (claimFile,
  // asked again after each record lock is taken).  A concurrent transaction
  // lists the record in the sidecar (BtrLocks::list) and gives the hold
  // back, keeping the lock itself only where it cannot list; either way
  // the kernel's lock list does not grow with every record written.
  void keepLocked(int64_t pos);
  // Before a call on the file: inside the client's transaction, until its
  // first write here, reads share one read transaction, begun again as soon
  // as anyone commits to the file (the change stamp), so they see what was
  // committed as reads outside a transaction do.
  void freshenReads();
  // Ends the transaction here: commits with a synced WAL or rolls back, and
  // gives back the transaction's locks; the status of the commit.
  int16_t endTransaction(bool commit);
  // Whether the transaction wrote here (and holds the write lock).
  bool hasWrites() const { return trnOpen_; }
  // Notes a record or meta value the transaction wrote, for the journal of
  // a commit over several files; nothing outside a transaction.
  void noteWrite(int64_t pos) {
    if (trnOpen_) notedPos_.push_back(pos);
  }
  void noteMeta(const std::string& k) {
    if (trnOpen_) notedMeta_.push_back(k);
  }
  // The after-images of what the transaction wrote here, appended to a
  // journal (btrredo.cpp).
  void appendAfterImages(std::string& journal);
  const std::string& path() const { return path_; }
  // Finishes a commit over several files that a crash cut short, when this
  // file's sidecar names one: 0, or the status that kept it from it.
  int16_t settle();

  // Walks over a key; every row is kb, seq, pos, ver, fixed, tail.
  enum Nav { kFirst, kLast, kNext, kPrev, kEqual, kGreater, kGreaterEq, kLess, kLessEq };
  BtrStmt& nav(const BtrKey& key, Nav how);
  // The entries after (?1, ?2), as many as ?3 asks, in the order of a walk;
  // every row is pos, ver, fixed, the tail in a file of variable-length
  // records, and kb, seq where entryInRow says so (else the record's own
  // bytes give kb, and seq is 0).
  BtrStmt& navAhead(const BtrKey& key);
  bool entryInRow(const BtrKey& key) const { return posIndexed(key); }
  // A stamp that changes with every commit to the file by anyone and every
  // write through this connection; 0 when it cannot be told (then nothing
  // read ahead is trusted).
  uint64_t changeStamp();
  // The stamp of what a read made now sees: inside the shared read
  // transaction the stamp it began at (what it sees may only be newer, so a
  // later look finds the stamp changed), else changeStamp.  Taken before
  // the read.
  uint64_t snapshotStamp() { return readTrnOpen_ ? readStamp_ : changeStamp(); }
  // Under an exclusive transaction's file lock: whether another client may
  // still hold record locks or list records, so that a write must test its
  // record's.  No other client can take a lasting record lock while the file
  // lock is held (claimFile, asked after each record lock): when none holds
  // one at the first look, none will until the transaction ends.
  bool othersMayHoldRecords();
  // Statements on one key: kb, seq of a position; the last seq of a kb;
  // insert (addEntry); delete (dropEntry); the number of distinct kb; the
  // record's copy (refreshCopy).
  enum KeyOp { kSeqOfPos, kLastSeq, kInsert, kDelete, kDistinct, kRefresh };
  BtrStmt& keyOp(const BtrKey& key, KeyOp op);
  // Enters the record at pos in key with value kb and place seq; the
  // SQLite result (a constraint for a value the key holds already).
  int addEntry(const BtrKey& key, const std::string& kb, int64_t seq, int64_t pos, int64_t ver,
               const std::string& fixed, const std::string& tail);
  // Writes the record's new image into the copy its entry of value kb in
  // key carries, if the key's table carries copies.
  void refreshCopy(const BtrKey& key, int64_t pos, const std::string& kb, int64_t ver,
                   const std::string& fixed, const std::string& tail);

  // The entry of the record at pos (whose fixed part is given) in key:
  // false when it has none.
  bool entryOf(const BtrKey& key, int64_t pos, const uint8_t* fixed, std::string& kb, int64_t& seq);
  // Deletes the entry of the record at pos, of value kb, from key.
  void dropEntry(const BtrKey& key, int64_t pos, const std::string& kb);
  // The position the next new record takes, 0 when it is known only once
  // the record is in (the first format, whose AUTOINCREMENT gives it).
  int64_t nextPosition();
  // Inserts a new record (not its entries) at nextPosition (given, or 0 to
  // ask); its position.
  int64_t insertRecord(const std::string& fixed, const std::string& tail, int64_t pos = 0);
  // Deletes the record at pos (not its entries), keeping its position from
  // being given out again.
  void dropRecord(int64_t pos);
  // The highest position given out so far.
  int64_t highestPosition();

  // Walks over the records in position order; every row is pos, ver,
  // fixed, tail.  kStepAhead reads the ?2 records after position ?1, its
  // rows without the tail in a file of fixed-length records.
  enum Step { kStepFirst, kStepLast, kStepNext, kStepPrev, kStepAt, kStepAhead };
  BtrStmt& step(Step how);
  // Statements on records: insert (fixed, tail, pos: insertRecord); update
  // (fixed, tail, pos, ver); delete (pos: dropRecord); count; meta "top";
  // the highest position (highestPosition).
  enum RecOp { kRecInsert, kRecUpdate, kRecDelete, kRecCount, kRecPutTop, kRecHighest };
  BtrStmt& recOp(RecOp op);

 private:
  static constexpr int kNavCount = 10, kKeyOpCount = 6, kStepCount = 6, kRecOpCount = 6;
  BtrStore(sqlite3* db, BtrFileLayout layout, BtrTrnState& trn, std::unique_ptr<BtrLocks> locks);
  static int busyWait(void* store, int count);
  void beginImmediate();
  bool posIndexed(const BtrKey& key) const;
  bool carriesRecord(const BtrKey& key) const;
  size_t indexOf(const BtrKey& key) const {
    return static_cast<size_t>(&key - layout_.keys.data());
  }

  sqlite3* db_;
  BtrFileLayout layout_;
  BtrTrnState& trn_;
  std::unique_ptr<BtrLocks> locks_;
  Inode inode_{};
  int format_ = 0;
  int64_t highest_ = -1;  // highestPosition while the write lock is held, or -1
  std::string path_;
  bool readOnly_ = false;
  bool readTrnOpen_ = false;  // the shared read transaction of freshenReads
  uint64_t readStamp_ = 0;
  // Counts the writes undone here: an undone write leaves SQLite's change
  // counts as they were, and must change the stamp all the same.
  uint64_t undone_ = 0;
  int othersHold_ = -1;         // othersMayHoldRecords once asked, or -1
  bool guarded_ = false;        // the write's savepoint is open
  int64_t changesAtBegin_ = 0;  // SQLite's change count when the write began
  void loseTransaction();
  void endReads();
  std::vector<int64_t> notedPos_;
  // The WAL index's header as SQLite maps it, to read its change counter.
  const volatile uint32_t* walIndex_ = nullptr;
  std::vector<std::string> notedMeta_;
  void joinTransaction();
  bool joined_ = false;         // on the transaction's list of stores
  bool trnOpen_ = false;        // the write lock held for the transaction
  bool fileLocked_ = false;     // the exclusive transaction's file lock held
  std::set<int64_t> trnLocks_;  // records locked until the transaction ends, unlisted
  std::chrono::steady_clock::time_point busyUntil_;
  std::vector<std::array<BtrStmt, kNavCount + kKeyOpCount>> keyStmts_;
  std::array<BtrStmt, kStepCount + kRecOpCount> recStmts_;
  // The statements of every write's transaction, prepared once.
  enum TrnOp {
    kBegin,
    kCommit,
    kRollback,
    kSavepoint,
    kRelease,
    kRollbackTo,
    kBeginRead,
    kTrnOpCount
  };
  std::array<BtrStmt, kTrnOpCount> trnStmts_;
  int trnRun(TrnOp op);
};
