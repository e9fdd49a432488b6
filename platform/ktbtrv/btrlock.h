// Record and file locks that hold between processes and between the
// clients of one process: open-file-description locks (F_OFD_SETLK) on a
// sidecar "<file>-lock", one open file description per client and file, so
// two clients of one process exclude each other as two processes do.
//
// A record is locked at the byte of its position; an exclusive transaction
// holds 2^32; every open holds 2^32 + 1, shared, or exclusive for open mode
// -4.  Waits poll until KT_BTRV_LOCK_WAIT milliseconds (default 5000) have
// passed and then answer 78; a wait that would close a cycle of waiting
// clients of this process answers 78 at once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

constexpr int64_t kLockTransaction = int64_t{1} << 32;
constexpr int64_t kLockOpen = kLockTransaction + 1;
// Never locked in the sidecar: the wait-for graph's name for SQLite's
// write lock of the file, held through a record-manager transaction.
constexpr int64_t kLockWriter = kLockTransaction + 2;
// Held by the client whose concurrent transaction lists, in the sidecar
// from kListAt, the records it keeps locked to its end: a count and the
// positions, 8 bytes each, valid only while this lock is held (it goes with
// its process).  Only the holder of SQLite's write lock lists.
constexpr int64_t kLockListed = kLockTransaction + 3;
constexpr off_t kListAt = 65536;

// How long a wait may last, from KT_BTRV_LOCK_WAIT.
int btrLockWaitMs();

class BtrLocks {
 public:
  // Opens the sidecar of a file whose stat is st.  client names the holder
  // in this process's wait-for graph.  A file this process may write gets
  // its sidecar read-write, made when missing with the file's own
  // permission bits (and owner, for root), as SQLite makes "-wal" and
  // "-shm"; 94 when that cannot be.  A file opened only for reading takes
  // the sidecar as far as it can be opened, or goes on without one.  A
  // sidecar that is not a regular file on the file's device (a link, a
  // directory) is refused: 94.
  static int16_t open(const std::string& file, const struct stat& st, bool writable,
                      const void* client, std::unique_ptr<BtrLocks>& out);
  ~BtrLocks();
  BtrLocks(const BtrLocks&) = delete;
  BtrLocks& operator=(const BtrLocks&) = delete;

  // Takes one more hold on the exclusive lock at offset: 0, busy when
  // another holds it and wait is false, 78 when a wait runs out or would
  // close a cycle, 2 when the sidecar fails.
  int16_t hold(int64_t offset, bool wait, int16_t busy);
  // Gives one hold back; the lock goes with the last.
  void drop(int64_t offset);
  bool holds(int64_t offset) const { return holds_.count(offset) != 0; }
  // The shared open lock (exclusive for exclusive opens): 0 or 88.
  int16_t holdOpen(bool exclusive);
  // Whether another open file description holds a lock on a byte from
  // offset on, length bytes.
  bool heldByOther(int64_t offset, int64_t length = 1) const;
  // Keeps a record locked to the transaction's end by listing it instead of
  // holding its byte, so that the kernel's list of locks does not grow with
  // every record written: false when it cannot be listed (then the caller
  // keeps the lock).  unlist ends the list.
  bool list(int64_t pos);
  bool listed(int64_t pos) const { return listedSet_.count(pos) != 0; }
  void unlist();
  // Whether another client's transaction lists the record.
  bool listedByOther(int64_t pos) const;
  // Places the client in the graph as waiting for offset (the SQLite write
  // lock); false when that closes a cycle.
  bool waitFor(int64_t offset) const;
  void doneWaiting() const;
  // Marks the client as holding offset in the graph without a sidecar lock.
  void markHeld(int64_t offset, bool held) const;
  // The mark the sidecar holds ("" for none), and its setting ("" clears
  // it), synced; false when it could not be written.
  std::string mark() const;
  bool setMark(const std::string& mark) const;
  // Whether exclusive locks can be taken: the sidecar is open read-write.
  bool canLock() const { return writable_; }
  int fd() const { return fd_; }

 private:
  BtrLocks(int fd, bool writable, dev_t dev, ino_t ino, const void* client)
      : fd_(fd), writable_(writable), dev_(dev), ino_(ino), client_(client) {}
  bool tryLock(int64_t offset, short type, bool& conflict) const;
  void unlockByte(int64_t offset) const;
  int fd_;
  bool writable_;
  dev_t dev_;
  ino_t ino_;
  const void* client_;
  std::map<int64_t, int> holds_;
  bool listing_ = false;
  uint64_t listedCount_ = 0;
  std::set<int64_t> listedSet_;
};
