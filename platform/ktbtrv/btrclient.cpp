/*
 * Runs the record manager's operations for one client. call takes the lock and dispatch splits the
 * operation number; operations on files, folders and transactions are handled there, and the rest
 * go to onHandle once the caller's position block has led to an open handle. Handles share one
 * store per file, which stores_ finds again without keeping it alive. Transactions span stores:
 * begin sets the state, and end settles every store listed in trn_.touched.
 */
#include "btrclient.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "btrbytes.h"
#include "btrname.h"
#include "btrowner.h"
#include "btrrecord.h"
#include "btrredo.h"
#include "btrstatus.h"

namespace {

// A position block names its handle: bytes 0-7 the handle's id, 8-11 this
// magic, the rest zero.
constexpr uint32_t kPosMagic = 0x5642544B;  // "KTBV"
// open clears this many bytes, so the caller's position block must be at least this long.
constexpr size_t kPosSize = 128;

// Shared by all clients in the process, so a position block from one client finds no handle in
// another.
std::atomic<uint64_t> nextHandleId{1};

enum Op {
  kOpOpen = 0,
  kOpClose = 1,
  kOpInsert = 2,
  kOpUpdate = 3,
  kOpDelete = 4,
  kOpGetEqual = 5,
  kOpGetLast = 13,
  kOpCreate = 14,
  kOpStat = 15,
  kOpSetDirectory = 17,
  kOpBegin = 19,
  kOpEnd = 20,
  kOpAbort = 21,
  kOpGetPosition = 22,
  kOpGetDirect = 23,
  kOpStepNext = 24,
  kOpStepFirst = 33,
  kOpStepLast = 34,
  kOpStepPrev = 35,
  kOpStop = 25,
  kOpUnlock = 27,
  kOpSetOwner = 29,
  kOpUpdateChunk = 53,
  kOpGetKeyBias = 50,
  kOpConcurrent = 1000,
};

// The operations a lock bias may go with: the reads, and begin.
bool takesBias(int base) {
  // The key-only gets, 55 to 63, are not listed, so 155 is refused while 105 is accepted.
  return (base >= 5 && base <= 13) || base == kOpGetDirect || base == kOpStepNext ||
         (base >= kOpStepFirst && base <= kOpStepPrev) || base == kOpBegin;
}

// Get operations 5 to 13 in their order.
constexpr BtrStore::Nav kNavOfGet[] = {
    BtrStore::kEqual, BtrStore::kNext,   BtrStore::kPrev,  BtrStore::kGreater, BtrStore::kGreaterEq,
    BtrStore::kLess,  BtrStore::kLessEq, BtrStore::kFirst, BtrStore::kLast,
};

// The key number of an open, accepted from -4 to 0; -3 and -1 have no case of their own and open
// as normal.
enum OpenMode { kModeExclusive = -4, kModeReadOnly = -2, kModeNormal = 0 };

// An open of a file with an owner: 51 without the right name, but access
// mode 1 lets an open without a name read.
int16_t checkOwner(BtrStore& store, const BtrCall& c, bool& readOnly) {
  std::string record = store.ownerRecord();
  if (record.empty()) return kBtrOk;
  std::string name;
  if (c.dataLen && btrOwnerName(c.data, *c.dataLen, name)) {
    bool right = btrOwnerMatches(record, name);
    // The plain name is wiped as soon as the comparison is done, whichever way it went.
    btrForget(name);
    return right ? kBtrOk : kBtrBadOwner;
  }
  if (btrOwnerMode(record) != 1) return kBtrBadOwner;
  readOnly = true;
  return kBtrOk;
}

}  // namespace

// The mutex is held for the whole operation, so calls on one client run one after another. A
// BtrFault thrown at any depth becomes its status here, and running out of memory becomes
// kBtrOutOfMemory.
int16_t BtrClient::call(BtrCall& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    return dispatch(c);
  } catch (const BtrFault& f) {
    return f.status;
  } catch (const std::bad_alloc&) {
    return kBtrOutOfMemory;
  }
}

int16_t BtrClient::dispatch(BtrCall& c) {
  bool concurrent = c.op >= kOpConcurrent && c.op < 2 * kOpConcurrent;
  // The hundreds are the lock bias and the last two digits the operation: 205 is a get equal (5)
  // with bias 200, and 1019 is a concurrent begin (19) with bias 0. 1205 is refused, as the
  // thousand goes with begin alone.
  int rest = c.op % kOpConcurrent, base = rest % 100;
  c.bias = rest - base;
  if (c.op >= 2 * kOpConcurrent || c.bias > 400 || (concurrent && base != kOpBegin) ||
      (c.bias && !takesBias(base)))
    return kBtrBadOp;
  switch (base) {
    case kOpCreate:
      return btrCreate(c, base_);
    case kOpSetDirectory:
      return setDirectory(c);
    case kOpBegin:
      return begin(concurrent);
    case kOpEnd:
      return end(true);
    case kOpAbort:
      return end(false);
    case kOpStop:
      return stop();
  }
  // The operations above work without a position block; from here on one is needed.
  if (!c.pos) return kBtrBadDataLength;
  if (base == kOpOpen) return open(c);
  if (base == kOpClose) return close(c);
  BtrHandle* h = handleOf(c.pos);
  if (!h) return kBtrNotOpen;
  return onHandle(*h, c, base);
}

int16_t BtrClient::onHandle(BtrHandle& h, BtrCall& c, int base) {
  h.store->freshenReads();
  // The operation less 5 indexes kNavOfGet: 13 gives 8, kLast. In the second range 50 more is
  // taken off, so 63 gives kLast too, with false as the last argument.
  if (base >= kOpGetEqual && base <= kOpGetLast)
    return btrGetByKey(h, c, kNavOfGet[base - kOpGetEqual], true);
  if (base >= kOpGetEqual + kOpGetKeyBias && base <= kOpGetLast + kOpGetKeyBias)
    return btrGetByKey(h, c, kNavOfGet[base - kOpGetEqual - kOpGetKeyBias], false);
  switch (base) {
    case kOpInsert:
      return btrInsert(h, c);
    case kOpUpdate:
      return btrUpdate(h, c);
    case kOpDelete:
      return btrDelete(h);
    case kOpStat:
      return btrStat(h, c);
    case kOpGetPosition:
      return btrGetPosition(h, c);
    case kOpGetDirect:
      return c.keyNum == -2 ? btrGetChunk(h, c) : btrGetDirect(h, c);
    case kOpStepNext:
      return btrStep(h, c, BtrStore::kStepNext);
    case kOpStepFirst:
      return btrStep(h, c, BtrStore::kStepFirst);
    case kOpStepLast:
      return btrStep(h, c, BtrStore::kStepLast);
    case kOpStepPrev:
      return btrStep(h, c, BtrStore::kStepPrev);
    case kOpUpdateChunk:
      return btrUpdateChunk(h, c);
    case kOpUnlock:
      return btrUnlock(h, c);
    case kOpSetOwner:
      return btrSetOwner(h, c);
    default:
      return kBtrBadOp;
  }
}

// The magic is checked before the id is looked up, so a cleared or foreign block is turned down.
// The pointer is good until the handle is erased by close or stop.
BtrHandle* BtrClient::handleOf(const uint8_t* pos) {
  if (le32(pos + 8) != kPosMagic) return nullptr;
  auto it = handles_.find(le64(pos));
  return it == handles_.end() ? nullptr : &it->second;
}

int16_t BtrClient::open(BtrCall& c) {
  if (c.keyNum < kModeExclusive || c.keyNum > kModeNormal) return kBtrBadOp;
  std::string name = btrNameOf(c.key);
  if (name.empty()) return kBtrBadFileName;
  std::string path = btrFindFile(btrInBase(base_, name));
  std::shared_ptr<BtrStore> store;
  if (int16_t status = storeOf(path, c.keyNum == kModeExclusive, store)) return status;
  bool readOnly = c.keyNum == kModeReadOnly || store->readOnly();
  if (int16_t status = checkOwner(*store, c, readOnly)) return status;
  // The handle is made and the position block written after the last check, so a failed open
  // leaves the caller's block as it was.
  uint64_t handleId = nextHandleId++;
  BtrHandle& h = handles_[handleId];
  h.store = std::move(store);
  h.readOnly = readOnly;
  memset(c.pos, 0, kPosSize);
  putLe64(c.pos, handleId);
  putLe32(c.pos + 8, kPosMagic);
  return kBtrOk;
}

// The store of this client for a file, opened when it has none, with the
// file's open lock held.  A create may have put a new file in the name
// between the open and the lock: the open is tried again on the new one.
int16_t BtrClient::storeOf(const std::string& path, bool exclusive,
                           std::shared_ptr<BtrStore>& store) {
  for (int tries = 0; tries < 3; ++tries) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return kBtrFileNotFound;
    // Device and inode name the file, so two paths to the same file share one store and its locks.
    auto id = std::make_pair(st.st_dev, st.st_ino);
    store = stores_[id].lock();
    if (store) {
      int16_t status = store->locks().holdOpen(exclusive);
      return status ? status : store->settle();
    }
    int16_t status = BtrStore::open(path, trn_, store);
    if (!status) status = store->locks().holdOpen(exclusive);
    if (!status) status = store->settle();
    // The lock may have been won on a file that no longer has this name; that counts as in use and
    // leads to another try.
    if (!status && !store->stillAt(path)) status = kBtrFileInUse;
    if (!status) {
      stores_[id] = store;
      return kBtrOk;
    }
    // The store and its entry go before the next try, which must stat and open afresh. Any status
    // but kBtrFileInUse ends the tries.
    store.reset();
    stores_.erase(id);
    if (status != kBtrFileInUse) return status;
  }
  return kBtrFileInUse;
}

int16_t BtrClient::close(BtrCall& c) {
  BtrHandle* h = handleOf(c.pos);
  if (!h) return kBtrNotOpen;
  btrDropHandleLocks(*h);
  handles_.erase(le64(c.pos));
  // Entries whose store has gone are swept out. A store lives on while another handle or the
  // running transaction still holds it.
  for (auto it = stores_.begin(); it != stores_.end();)
    it = it->second.expired() ? stores_.erase(it) : std::next(it);
  // Clears the id and the magic, so a later call with this block gets kBtrNotOpen.
  memset(c.pos, 0, 12);
  return kBtrOk;
}

// Just sets the state, without touching a file; a second begin is refused, so transactions do not
// nest.
int16_t BtrClient::begin(bool concurrent) {
  if (trn_.active) return kBtrTransactionActive;
  trn_.active = true;
  trn_.exclusive = !concurrent;
  return kBtrOk;
}

int16_t BtrClient::end(bool commit) {
  if (!trn_.active) return kBtrNoTransaction;
  // A lost transaction cannot be committed: its stores are ended without a commit and the caller
  // gets kBtrTransactionLost.
  int16_t status = commit && trn_.lost ? kBtrTransactionLost : kBtrOk;
  // Files the transaction wrote to commit as one when they are several.
  std::vector<std::shared_ptr<BtrStore>> writers;
  if (commit && !status)
    for (auto& store : trn_.touched)
      if (store->hasWrites()) writers.push_back(store);
  if (writers.size() > 1) status = btrCommitAll(writers);
  for (auto& store : trn_.touched) {
    // Stores that were only read are ended too. The first failure is the status returned, and the
    // stores after it are ended without a commit.
    int16_t st = store->endTransaction(commit && status == kBtrOk);
    if (!status) status = st;
  }
  trn_ = BtrTrnState{};
  // Locks are dropped whether or not the commit succeeded; the handles themselves stay open.
  for (auto& h : handles_) btrDropHandleLocks(h.second);
  return status;
}

int16_t BtrClient::stop() {
  // An open transaction is rolled back while its handles and stores still exist; its status is
  // dropped, as stop reports success regardless.
  if (trn_.active) end(false);
  for (auto& h : handles_) btrDropHandleLocks(h.second);
  handles_.clear();
  stores_.clear();
  return kBtrOk;
}

// The key names the folder, taken in the old base when relative; a name
// that is no folder leaves the base as it was.
int16_t BtrClient::setDirectory(BtrCall& c) {
  std::string name = btrNameOf(c.key);
  if (name.empty()) return kBtrBadDirectory;
  // realpath gives an absolute path, so the base does not shift when the process changes its
  // working folder. It allocates the result, which is freed once copied.
  char* real = ::realpath(btrInBase(base_, name).c_str(), nullptr);
  if (!real) return kBtrBadDirectory;
  std::string path = real;
  free(real);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kBtrBadDirectory;
  base_ = path;
  return kBtrOk;
}

// Needs no handle and leaves none open. The layout is parsed before the name is looked at, so a
// bad layout is reported first; key number -1 passes false to the store's create, and other
// numbers pass true.
int16_t btrCreate(BtrCall& c, const std::string& base) {
  if (!btrHasData(c)) return kBtrBadDataLength;
  BtrFileLayout layout;
  if (int16_t status = btrParseLayout(c.data, *c.dataLen, false, layout)) return status;
  std::string name = btrNameOf(c.key);
  if (name.empty()) return kBtrBadFileName;
  return BtrStore::create(btrFindFile(btrInBase(base, name)), layout, c.keyNum != -1);
}
