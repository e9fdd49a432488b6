/*
 * Locks records and whole files between clients through one-byte locks on a sidecar file. The
 * locks belong to an open file description, not to the process, so two clients of one process
 * exclude each other as two processes do. A record is locked either by its own byte (hold, drop)
 * or by being written into a list that one lock covers (list, unlist); hold respects both. Beside
 * the kernel's locks, a wait-for graph shared by the process finds deadlocks among its own
 * clients, while those through another process end at the time limit. The sidecar's first line
 * carries a mark.
 */
#include "btrlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "btrbytes.h"
#include "btrstatus.h"

namespace {

using LockKey = std::tuple<dev_t, ino_t, int64_t>;

// The wait-for graph of this process: who holds which lock, and which lock
// each waiting client waits for.
std::mutex graphMutex;
// This map and the next may be touched only under graphMutex. They are never deleted, so a
// BtrLocks destroyed at exit can still use them.
std::map<LockKey, const void*>& holders() {
  static auto* m = new std::map<LockKey, const void*>;
  return *m;
}
std::map<const void*, LockKey>& waiters() {
  static auto* m = new std::map<const void*, LockKey>;
  return *m;
}

// Registers client as waiting for key; false when the holders' own waits
// lead back to it.
bool waitInGraph(const LockKey& key, const void* client) {
  std::lock_guard<std::mutex> lock(graphMutex);
  waiters()[client] = key;
  LockKey at = key;
  // Follows lock to holder to the lock that holder waits for. If A holds 1 and waits for 2, and B
  // holding 2 asks for 1, the walk goes 1, A, 2, B and is back at the asker. The step limit ends a
  // walk caught in a loop that does not include this client.
  for (size_t steps = 0; steps <= waiters().size(); ++steps) {
    auto h = holders().find(at);
    // No client of this process holds the lock: it is another process's or has just been freed, so
    // there is nothing more to follow.
    if (h == holders().end()) return true;
    if (h->second == client) {
      waiters().erase(client);
      return false;
    }
    auto w = waiters().find(h->second);
    if (w == waiters().end()) return true;
    at = w->second;
  }
  return true;
}

// Harmless for a client that is not waiting, so callers need not keep track.
void stopWaiting(const void* client) {
  std::lock_guard<std::mutex> lock(graphMutex);
  waiters().erase(client);
}

void setHolder(const LockKey& key, const void* client, bool held) {
  std::lock_guard<std::mutex> lock(graphMutex);
  if (held)
    holders()[key] = client;
  else
    holders().erase(key);
}

// Locks are tried without blocking and retried at this interval, which lets a waiter look at the
// graph and its deadline between tries.
constexpr auto kPoll = std::chrono::milliseconds(1);

}  // namespace

// Unset, empty, negative or not wholly a number, such as 250ms, gives 5000; larger values are cut
// to one hour. 0 is accepted and makes a waiter give up at its first conflict.
int btrLockWaitMs() {
  const char* v = getenv("KT_BTRV_LOCK_WAIT");
  if (!v || !*v) return 5000;
  char* end;
  long ms = strtol(v, &end, 10);
  return *end || ms < 0 ? 5000 : static_cast<int>(ms > 3600000 ? 3600000 : ms);
}

// A writer creates the sidecar if it is absent; a reader never does, and makes do with a read-only
// descriptor or with none. With none, every lock attempt succeeds without locking anything. On
// success out owns the descriptor.
int16_t BtrLocks::open(const std::string& file, const struct stat& st, bool writable,
                       const void* client, std::unique_ptr<BtrLocks>& out) {
  std::string name = file + "-lock";
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  bool rw = true;
  int fd = ::open(name.c_str(), O_RDWR | kFlags);
  if (fd < 0 && errno == ENOENT && writable) {
    mode_t mode = st.st_mode & 0777;
    // O_EXCL lets one creator win, which alone sets mode and owner; one that loses the race gets
    // EEXIST and opens the winner's file.
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, mode);
    if (fd >= 0) {
      // The umask must not make the sidecar narrower than the file.
      if (fchmod(fd, mode) != 0 || (geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0)) {
        ::close(fd);
        ::unlink(name.c_str());
        return kBtrNoPermission;
      }
    } else if (errno == EEXIST) {
      fd = ::open(name.c_str(), O_RDWR | kFlags);
    }
  }
  if (fd < 0 && !writable) {
    // A descriptor open for reading cannot carry a write lock, so this is remembered: holdOpen
    // then asks for a shared lock and list refuses.
    rw = false;
    fd = ::open(name.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && (errno == ENOENT || errno == EACCES || errno == EROFS)) {
      out.reset(new BtrLocks(-1, false, st.st_dev, st.st_ino, client));
      return kBtrOk;
    }
  }
  if (fd < 0) return kBtrNoPermission;
  struct stat ls;
  if (fstat(fd, &ls) != 0 || !S_ISREG(ls.st_mode) || ls.st_dev != st.st_dev) {
    ::close(fd);
    return kBtrNoPermission;
  }
  out.reset(new BtrLocks(fd, rw, st.st_dev, st.st_ino, client));
  return kBtrOk;
}

BtrLocks::~BtrLocks() {
  // The graph is cleared before the descriptor is closed, which frees the locks. The other way
  // round, a client that took a lock in between would have its new entry erased.
  for (const auto& h : holds_) setHolder({dev_, ino_, h.first}, client_, false);
  for (int64_t pos : listedSet_) setHolder({dev_, ino_, pos}, client_, false);
  if (fd_ >= 0) ::close(fd_);
}

// False with conflict unset means the call itself failed, and waiting would not help.
bool BtrLocks::tryLock(int64_t offset, short type, bool& conflict) const {
  conflict = false;
  if (fd_ < 0) return true;  // an open that only reads, without a sidecar
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
  conflict = errno == EAGAIN || errno == EACCES;
  return false;
}

int16_t BtrLocks::hold(int64_t offset, bool wait, int16_t busy) {
  auto it = holds_.find(offset);
  // A repeated hold only raises the count, and needs as many drops before the byte is freed.
  if (it != holds_.end()) {
    ++it->second;
    return kBtrOk;
  }
  LockKey key{dev_, ino_, offset};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(btrLockWaitMs());
  for (bool conflict;;) {
    if (tryLock(offset, F_WRLCK, conflict)) {
      // Owning the byte is not enough, because a listed record has no byte lock of its own. If
      // another client lists it, the byte is given back and the round counts as a conflict.
      if (!listedByOther(offset)) break;
      unlockByte(offset);
      conflict = true;
    }
    if (!conflict) return kBtrIoError;
    // Without wait the client never enters the graph, so there is nothing to take back.
    if (!wait) return busy;
    // The graph is asked again each round, since a loop may form after this wait began. A loop and
    // a passed deadline give the same status.
    if (!waitInGraph(key, client_) || std::chrono::steady_clock::now() >= deadline) {
      stopWaiting(client_);
      return kBtrDeadlock;
    }
    std::this_thread::sleep_for(kPoll);
  }
  stopWaiting(client_);
  holds_[offset] = 1;
  setHolder(key, client_, true);
  return kBtrOk;
}

void BtrLocks::drop(int64_t offset) {
  auto it = holds_.find(offset);
  // An offset not held is ignored, and one held twice stays locked after the first drop.
  if (it == holds_.end() || --it->second > 0) return;
  holds_.erase(it);
  // A listed record stays the client's in the graph.
  if (!listed(offset)) setHolder({dev_, ino_, offset}, client_, false);
  unlockByte(offset);
}

void BtrLocks::unlockByte(int64_t offset) const {
  if (fd_ < 0) return;
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

// Lists a record under the single lock kLockListed, taken with the first one, so a transaction
// needs no lock per record. False means the record is not listed: no writable sidecar, a failed
// write or a wait that ran out.
bool BtrLocks::list(int64_t pos) {
  if (fd_ < 0 || !writable_) return false;
  if (listedSet_.count(pos)) return true;
  if (!listing_) {
    // The count goes to 0 before the lock is taken: a list whose lock is
    // still held by the client that wrote before us (it lets go just after
    // its commit) names records that are free already.
    uint8_t zero[8] = {};
    if (::pwrite(fd_, zero, 8, kListAt) != 8) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(btrLockWaitMs());
    for (bool conflict; !tryLock(kLockListed, F_WRLCK, conflict);) {
      if (!conflict || std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kPoll);
    }
    listing_ = true;
    listedCount_ = 0;
  }
  // The position first, then the count that takes it in.
  uint8_t b[8];
  putLe64(b, static_cast<uint64_t>(pos));
  // With two positions listed, the third goes to kListAt + 24, and the count then becomes 3.
  if (::pwrite(fd_, b, 8, kListAt + 8 + static_cast<off_t>(8 * listedCount_)) != 8) return false;
  putLe64(b, listedCount_ + 1);
  if (::pwrite(fd_, b, 8, kListAt) != 8) return false;
  ++listedCount_;
  listedSet_.insert(pos);
  setHolder({dev_, ino_, pos}, client_, true);
  return true;
}

// One unlock frees all listed records together. The list stays in the sidecar but no longer
// counts, as listedByOther reads it only while another client holds kLockListed. Records also held
// by their byte remain the client's in the graph.
void BtrLocks::unlist() {
  if (!listing_) return;
  unlockByte(kLockListed);
  listing_ = false;
  for (int64_t pos : listedSet_)
    if (!holds_.count(pos)) setHolder({dev_, ino_, pos}, client_, false);
  listedSet_.clear();
  listedCount_ = 0;
}

bool BtrLocks::listedByOther(int64_t pos) const {
  // A client's own lock is not reported to it, so its own list never stands in its way.
  if (fd_ < 0 || !heldByOther(kLockListed)) return false;
  uint8_t b[8];
  if (::pread(fd_, b, 8, kListAt) != 8) return false;
  uint64_t count = le64(b);
  std::vector<uint8_t> entries;
  constexpr uint64_t kChunk = 4096;
  // Reads at most 4096 positions at a time: a count of 5000 takes one read of 4096 and one of 904.
  for (uint64_t at = 0; at < count; at += kChunk) {
    uint64_t n = std::min(kChunk, count - at);
    entries.resize(8 * n);
    ssize_t got =
        ::pread(fd_, entries.data(), entries.size(), kListAt + 8 + static_cast<off_t>(8 * at));
    if (got != static_cast<ssize_t>(entries.size())) return false;
    for (uint64_t i = 0; i < n; ++i)
      if (le64(entries.data() + 8 * i) == static_cast<uint64_t>(pos)) return true;
  }
  return false;
}

// Tries once and does not wait. Shared openers coexist, while an exclusive one conflicts with each
// of them.
int16_t BtrLocks::holdOpen(bool exclusive) {
  bool conflict;
  // A sidecar open for reading takes only the shared lock.
  if (tryLock(kLockOpen, exclusive && writable_ ? F_WRLCK : F_RDLCK, conflict)) return kBtrOk;
  return conflict ? kBtrIncompatibleMode : kBtrIoError;
}

// Asks without taking anything. The probe is for a read lock, so only another's write lock shows
// up, not a shared one; the kernel sets F_UNLCK when nothing conflicts.
bool BtrLocks::heldByOther(int64_t offset, int64_t length) const {
  if (fd_ < 0) return false;
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  return fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Only registers the wait and does not block. False means a deadlock, with the entry already
// removed; after true, doneWaiting must end it.
bool BtrLocks::waitFor(int64_t offset) const { return waitInGraph({dev_, ino_, offset}, client_); }

void BtrLocks::doneWaiting() const { stopWaiting(client_); }

void BtrLocks::markHeld(int64_t offset, bool held) const {
  setHolder({dev_, ino_, offset}, client_, held);
}

// Empty when there is no sidecar, nothing can be read or no newline lies in the first 4096 bytes.
std::string BtrLocks::mark() const {
  if (fd_ < 0) return {};
  char buf[4096];
  ssize_t n = ::pread(fd_, buf, sizeof buf, 0);
  if (n <= 0) return {};
  const char* end = static_cast<const char*>(memchr(buf, '\n', static_cast<size_t>(n)));
  return end ? std::string(buf, static_cast<size_t>(end - buf)) : std::string();
}

// The mark must hold no newline and, with its own, fit in the 4096 bytes that mark() reads. True
// is returned only after the data has been synced.
bool BtrLocks::setMark(const std::string& mark) const {
  if (!writable_) return false;
  // The mark is the first line; what follows it on that page is never read,
  // and the sidecar is not cut, as a transaction's list lies further on.
  std::string text = mark + '\n';
  return ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
         ::fdatasync(fd_) == 0;
}
