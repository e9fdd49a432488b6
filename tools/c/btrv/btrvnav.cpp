// btrvGetRecord: navigation with reverse order, key range, record filter,
// break callback and the optimistic re-read inside transactions.
#include <cstring>

#include "btrv/btrvfileop.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "console/waitind.h"

namespace {

constexpr int32_t kGetEqual = 5;
constexpr int32_t kNotFound = 4;
constexpr int32_t kEndOfFile = 9;
constexpr int32_t kUserBreak = -10;
constexpr int32_t kNoFollowUp = -1;
constexpr int kWaitTimeout = 2000;

// Directions that the reverse flag swaps.
constexpr int32_t kReversePairs[][2] = {{6, 7}, {12, 13}, {24, 35}, {33, 34}, {56, 57}, {62, 63}};

int32_t reversed(int32_t base) {
  for (const auto& pair : kReversePairs) {
    if (base == pair[0]) return pair[1];
    if (base == pair[1]) return pair[0];
  }
  return base;
}

// The read that steps over a rejected record, by base operation.
struct FollowUp {
  int32_t base;
  int32_t follow;
};
constexpr FollowUp kFollowUps[] = {
    {5, 6},   {8, 6},   {9, 6},   {12, 6},  {6, 6},   {7, 7},   {24, 24},
    {35, 35}, {56, 56}, {57, 57}, {10, 7},  {11, 7},  {13, 7},  {33, 24},
    {34, 35}, {58, 56}, {59, 56}, {62, 56}, {60, 57}, {61, 57}, {63, 57},
};

// -1 when a base has none.
int32_t followUp(int32_t base) {
  for (const FollowUp& f : kFollowUps)
    if (f.base == base) return f.follow;
  return kNoFollowUp;
}

// A lock conflict or a short buffer is not cured by reading again.
bool endsRetries(int32_t status) {
  return status == 84 || status == 85 || status == 78 || status == 22;
}

class Navigation {
 public:
  Navigation(BtrvFile* file, BtrvOp op, BtrvBreakFn breakFn, bool optLock)
      : file_(file),
        base_(op % 100),
        high_(op - op % 100),
        readHigh_(optLock ? 0 : high_),
        optLock_(optLock),
        filter_(file->filter),
        rangeLimit_(file->rangeLimit),
        breakFn_(breakFn) {
    if (file->reverseFlag) base_ = reversed(base_);
  }

  int32_t base() const { return base_; }
  int32_t high() const { return high_; }
  // Where the range or a break ends a read: 4 for get-equal, else 9.
  int32_t endStatus() const { return base_ == kGetEqual ? kNotFound : kEndOfFile; }
  bool beyond() { return rangeLimit_ && rangeLimit_(file_); }
  bool rejected() { return filter_ && filter_(file_); }

  // The first read; with a range limit get first and get last start at the
  // range's bounds.
  int32_t firstRead() {
    if (rangeLimit_) {
      switch (base_) {
        case 12:
          return readFrom(file_->key2, 9);
        case 13:
          return readFrom(file_->key3, 11);
        case 62:
          return readFrom(file_->key2, 59);
        case 63:
          return readFrom(file_->key3, 61);
        default:
          break;
      }
    }
    return read(base_);
  }

  // Steps over the records the filter rejects, under a wait indication.
  int32_t skip() {
    if (!rejected()) return 0;
    const int32_t follow = followUp(base_);
    if (follow == kNoFollowUp) return kNoFollowUp;
    waitBegin(kWaitTimeout, nullptr, breakFn_ ? 0 : 1);
    int32_t status = 0;
    while (rejected()) {
      if (breakFn_ && breakFn_()) {
        status = base_ == kGetEqual ? kNotFound : kUserBreak;
        break;
      }
      if ((status = read(follow)) != 0) break;
      if (beyond()) {
        status = endStatus();
        break;
      }
    }
    waitEnd();
    return status;
  }

  // Get direct at the saved position with the given bias; under OPTLOCK
  // the thread's transaction bias stays out unless lock is set.
  int32_t direct(int32_t bias, bool lock) {
    return btrvGetDirectBias(file_, bias, lock || !optLock_);
  }

 private:
  int32_t read(int32_t op) {
    btrvResetDataLen(file_);
    return btrvDoOpBias(file_, op + readHigh_, !optLock_);
  }
  int32_t readFrom(const void* bound, int32_t op) {
    std::memcpy(file_->key, bound, file_->keyLen);
    return read(op);
  }

  BtrvFile* file_;
  int32_t base_;
  int32_t high_;
  int32_t readHigh_;
  bool optLock_;
  BtrvFileTest filter_;
  BtrvFileTest rangeLimit_;
  BtrvBreakFn breakFn_;
};

}  // namespace

int32_t btrvGetRecord(BtrvFile* file, BtrvOp op, BtrvBreakFn breakFn) {
  if (!file) return btrvNoFile(op);
  file = btrvResolveAlias(file);
  const int32_t savedPos = file->savedPos;
  BtrvThreadStatus* st = btrvStatus();
  const bool optLock =
      st->inTransaction && btrvReqSettings()->optLock && file->kind != BTRV_KIND_MEMORY;
  Navigation nav(file, op, breakFn, optLock);
  const bool lockedReread =
      optLock && (nav.high() != 0 || (file->openMode == 0 && st->lockBias != 0));

  // Under OPTLOCK a step is retried from the record it started at.
  bool retries = true;
  bool haveStart = false;
  int32_t start = 0;
  const int32_t b = nav.base();
  if (optLock && (b == 6 || b == 7 || b == 24 || b == 35)) {
    haveStart = btrvGetPos(file) == 0;
    retries = haveStart;
    start = file->savedPos;
  }

  int32_t status;
  bool failedBefore = false;
  int32_t lastFailed = 0;
  for (;;) {
    status = nav.firstRead();
    if (status == 0 && nav.beyond()) status = nav.endStatus();
    bool rereadFailed = false;
    while (status == 0) {
      if ((status = nav.skip()) != 0 || !lockedReread) break;
      if ((status = btrvGetPos(file)) != 0) {
        retries = false;
        break;
      }
      const int32_t at = file->savedPos;
      if ((status = nav.direct(nav.high(), true)) != 0) {
        rereadFailed = true;
        if (endsRetries(status) || (failedBefore && lastFailed == at)) retries = false;
        failedBefore = true;
        lastFailed = at;
        break;
      }
      if (nav.beyond()) {
        status = nav.endStatus();
        break;
      }
      if (!nav.rejected()) break;
      if (!retries) status = nav.endStatus();
    }
    if (status == 0 || !retries || !rereadFailed) break;
    if (haveStart) {
      file->savedPos = start;
      if ((status = nav.direct(0, false)) != 0) break;
    }
  }

  if ((status == kNotFound || status == kEndOfFile) && savedPos != 0) {
    const int32_t lastOp = st->lastOp;
    file->savedPos = savedPos;
    nav.direct(0, false);
    st->lastOp = lastOp;
  }
  file->savedPos = savedPos;
  if (status != 0) {
    st->lastStatus = status;
    btrvSetFailName(file->name);
  }
  return status;
}

int32_t btrvGet(BtrvFile* file, BtrvOp op) { return btrvGetRecord(file, op, nullptr); }
