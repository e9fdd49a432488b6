#include "btrlock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>

#include "btrstatus.h"

namespace {

using LockKey = std::tuple<dev_t, ino_t, int64_t>;

// The wait-for graph of this process: who holds which lock, and which lock
// each waiting client waits for.
std::mutex graphMutex;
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
  for (size_t steps = 0; steps <= waiters().size(); ++steps) {
    auto h = holders().find(at);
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

constexpr auto kPoll = std::chrono::milliseconds(1);

}  // namespace

int btrLockWaitMs() {
  const char* v = getenv("KT_BTRV_LOCK_WAIT");
  if (!v || !*v) return 5000;
  char* end;
  long ms = strtol(v, &end, 10);
  return *end || ms < 0 ? 5000 : static_cast<int>(ms > 3600000 ? 3600000 : ms);
}

BtrLocks::BtrLocks(const std::string& file, dev_t dev, ino_t ino, const void* client)
    : fd_(::open((file + "-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)),
      dev_(dev),
      ino_(ino),
      client_(client) {}

BtrLocks::~BtrLocks() {
  for (const auto& h : holds_) setHolder({dev_, ino_, h.first}, client_, false);
  if (fd_ >= 0) ::close(fd_);
}

bool BtrLocks::tryLock(int64_t offset, short type, bool& conflict) const {
  conflict = false;
  if (fd_ < 0) return true;  // no sidecar (a read-only place): nothing to share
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
  if (it != holds_.end()) {
    ++it->second;
    return kBtrOk;
  }
  LockKey key{dev_, ino_, offset};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(btrLockWaitMs());
  for (bool conflict;;) {
    if (tryLock(offset, F_WRLCK, conflict)) break;
    if (!conflict) return kBtrIoError;
    if (!wait) return busy;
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
  if (it == holds_.end() || --it->second > 0) return;
  holds_.erase(it);
  setHolder({dev_, ino_, offset}, client_, false);
  if (fd_ < 0) return;
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

int16_t BtrLocks::holdOpen(bool exclusive) {
  bool conflict;
  if (tryLock(kLockOpen, exclusive ? F_WRLCK : F_RDLCK, conflict)) return kBtrOk;
  return conflict ? kBtrIncompatibleMode : kBtrIoError;
}

bool BtrLocks::heldByOther(int64_t offset) const {
  if (fd_ < 0) return false;
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  return fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool BtrLocks::waitFor(int64_t offset) const { return waitInGraph({dev_, ino_, offset}, client_); }

void BtrLocks::doneWaiting() const { stopWaiting(client_); }

void BtrLocks::markHeld(int64_t offset, bool held) const {
  setHolder({dev_, ino_, offset}, client_, held);
}
