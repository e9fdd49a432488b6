// One journal record per event, chained to the record before it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "console/msgbox.h"
#include "console/toolssleep.h"
#include "core/crc32buf.h"
#include "money/cp866lit.h"
#include "ui/data/audit/audit.h"
#include "ui/data/files/termfiles.h"
#include "ui/data/sess/sessreg.h"
#include "ui/help/uisilent.h"

namespace {

constexpr BtrvOp kInsert = 2, kGetLast = 13, kSingleNoWaitLock = 200;
constexpr int32_t kNoJournal = 3, kUnknownKind = 1, kTooMuchData = 22, kDuplicate = 5,
                  kEndOfFile = 9;
constexpr int32_t kSequenceKey = 1;

constexpr auto kBusyQuestion = cp866Lit("Файл занят. Повторить?");

bool isBusy(int32_t status) { return status == 78 || status == 84 || status == 85; }

// Busy, or in a chained journal a sequence number another writer that read
// the same last record took first: both are cured by reading it again.
bool triedAgain(int32_t status, bool chained) {
  return isBusy(status) || (chained && status == kDuplicate);
}

// A count of 0 or less would never try at all.
int32_t attemptsAllowed() {
  const int32_t count = btrvReqSettings()->repCount;
  return count > 0 ? count : 1;
}

bool askRetry(const char* fileName) {
  if (uiIsSilent()) return false;
  std::string text;
  try {
    text = std::string(kBusyQuestion.data()) + "|" + (fileName ? fileName : "");
  } catch (const std::bad_alloc&) {
    uiOutOfMemory();
    return false;
  }
  return msgAsk(text.c_str(), 1, -1, -1) == 1;
}

// The record's fixed part and data as the kind's mode lays them out.
struct Pending {
  AuditRecord head;
  const void* first;
  uint32_t firstLen;
  const void* second;
  uint32_t secondLen;
};

// Fills the parts and answers 0, or 22 when they do not fit a record.
int32_t layOut(Pending& p, const AuditKind& kind, BtrvFile* affected, const void* data,
               uint32_t dataLen) {
  const uint32_t affectedLen = affected ? affected->dataLen : 0;
  if (dataLen && !data) return kTooMuchData;
  if (affected && uint64_t{affectedLen} + dataLen > kAuditDataMax) return kTooMuchData;
  switch (kind.mode) {
    case 1:
    case 2:
      p.first = affected ? affected->data : nullptr;
      p.firstLen = affectedLen;
      break;
    case 3:
      p.first = affected ? affected->data : nullptr;
      p.firstLen = affectedLen;
      p.second = data;
      p.secondLen = dataLen;
      break;
    default:
      p.first = data;
      p.firstLen = dataLen;
      if (dataLen == 0 && data) {
        // The text with its terminator; one too long for a record is refused.
        const size_t length = strnlen(static_cast<const char*>(data), kAuditDataMax);
        if (length >= kAuditDataMax) return kTooMuchData;
        p.firstLen = static_cast<uint32_t>(length + 1);
      }
      break;
  }
  if (uint64_t{p.firstLen} + p.secondLen > kAuditDataMax) return kTooMuchData;
  return 0;
}

struct Previous {
  uint32_t crc = 0;
  uint32_t sequence = 0;
  bool locked = false;
};

// The last record by sequence number: locked outside a transaction, read
// as it stands inside one.  An empty journal starts the chain.
int32_t readLast(BtrvFile* journal, Previous& prev) {
  const bool inTransaction = btrvStatus()->inTransaction != 0;
  const int32_t keyNum = journal->keyNum;
  journal->keyNum = kSequenceKey;
  const int32_t status = btrvGetOp(journal, kGetLast + (inTransaction ? 0 : kSingleNoWaitLock));
  journal->keyNum = keyNum;
  prev = Previous{};
  if (status == kEndOfFile) return 0;
  if (status != 0) return status;
  prev.locked = !inTransaction;
  prev.crc = crc32Buf(journal->data, journal->dataLen);
  if (journal->dataLen >= kAuditFixedLen)
    std::memcpy(&prev.sequence,
                static_cast<const char*>(journal->data) + offsetof(AuditRecord, sequence),
                sizeof prev.sequence);
  return 0;
}

// Builds the record in the journal's buffer and inserts it; a lock the
// read took is given back, the insert's status kept.
int32_t insert(BtrvFile* journal, const Pending& p, bool chained, const Previous& prev) {
  auto* bytes = static_cast<unsigned char*>(journal->data);
  AuditRecord head = p.head;
  dateToday(&head.date);
  timeNowHund(&head.time);
  head.firstLen = static_cast<uint16_t>(p.firstLen);
  head.secondLen = static_cast<uint16_t>(p.secondLen);
  if (chained) {
    head.crc = prev.crc;
    head.sequence = prev.sequence + 1;
  }
  std::memcpy(bytes, &head, sizeof head);
  if (p.firstLen) std::memcpy(bytes + kAuditFixedLen, p.first, p.firstLen);
  if (p.secondLen) std::memcpy(bytes + kAuditFixedLen + p.firstLen, p.second, p.secondLen);
  const uint32_t length = kAuditFixedLen + p.firstLen + p.secondLen;
  if (chained) {
    head.crc = crc32Buf(bytes, length);
    std::memcpy(bytes + offsetof(AuditRecord, crc), &head.crc, sizeof head.crc);
  }
  journal->dataLen = length;
  const int32_t status = btrvDoOp(journal, kInsert);
  if (prev.locked) {
    btrvUnlock(journal, 0, 0);
    *btrvLastStatusPtr() = status;
  }
  return status;
}

}  // namespace

int32_t auditWrite(BtrvFile* journal, int32_t kind, uint16_t word1, uint16_t word2, uint16_t word3,
                   BtrvFile* affected, const void* data, uint32_t dataLen) {
  if (!journal) return kNoJournal;
  const AuditKind* found = auditFindKind(kind);
  if (!found) return kUnknownKind;
  Pending p{};
  if (int32_t status = layOut(p, *found, affected, data, dataLen); status != 0) return status;
  if (kAuditFixedLen + p.firstLen + p.secondLen > journal->bufLen) return kTooMuchData;
  p.head.kind = static_cast<uint16_t>(kind);
  p.head.word1 = word1;
  p.head.word2 = word2;
  p.head.word3 = word3;
  std::memcpy(p.head.mac, sessStationBuf, sizeof p.head.mac);
  if (affected && affected->name) {
    const std::string name = pathNormalize(affected->name);
    std::memcpy(p.head.name, name.data(), std::min(name.size(), sizeof p.head.name));
  }
  const bool chained = auditFileIsChained(journal->name) != 0;
  const int32_t allowed = attemptsAllowed();
  for (int32_t attempt = 1;; ++attempt) {
    Previous prev;
    int32_t status = chained ? readLast(journal, prev) : 0;
    if (status == 0) status = insert(journal, p, chained, prev);
    if (!triedAgain(status, chained)) return status;
    if (attempt < allowed) {
      toolsSleep(static_cast<uint32_t>(std::max(btrvReqSettings()->sleepTime, 0)));
      continue;
    }
    if (!askRetry(journal->name)) return status;
    attempt = 0;
  }
}
