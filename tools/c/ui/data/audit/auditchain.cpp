// The check of a chained journal: every record's CRC-32 against the record
// before it, in the order of the sequence numbers.
#include <cstddef>
#include <cstring>

#include "btrv/btrvfile.h"
#include "core/crc32buf.h"
#include "ui/data/audit/audit.h"

namespace {

constexpr BtrvOp kGetNext = 6;
constexpr int32_t kNoJournal = 3, kNotChained = -1, kStopped = -1;
constexpr int32_t kSequenceKey = 1;

// Puts the journal's key number back on every way out.
class KeyKept {
 public:
  explicit KeyKept(BtrvFile* file) : file_(file), keyNum_(file->keyNum) {}
  ~KeyKept() { file_->keyNum = keyNum_; }
  KeyKept(const KeyKept&) = delete;
  KeyKept& operator=(const KeyKept&) = delete;

 private:
  BtrvFile* file_;
  int32_t keyNum_;
};

uint32_t fieldAt(const BtrvFile* file, size_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const char*>(file->data) + offset, sizeof v);
  return v;
}

// A record shorter than the fixed part, or whose parts run past it, was
// never written whole.
bool wellFormed(const BtrvFile* file) {
  if (file->dataLen < kAuditFixedLen) return false;
  AuditRecord head;
  std::memcpy(&head, file->data, sizeof head);
  return uint64_t{kAuditFixedLen} + head.firstLen + head.secondLen <= file->dataLen;
}

uint32_t storedCrc(const BtrvFile* file) { return crc32Buf(file->data, file->dataLen); }

}  // namespace

int32_t auditCheckChain(BtrvFile* journal, AuditCheckFn procedure, void* user) {
  if (!journal) return kNoJournal;
  if (!auditFileIsChained(journal->name)) return kNotChained;
  KeyKept kept(journal);
  while (journal->dataLen < kAuditFixedLen ||
         fieldAt(journal, offsetof(AuditRecord, sequence)) == 0)
    if (int32_t status = btrvGetOp(journal, kGetNext); status != 0) return status;
  if (int32_t status = btrvGetPos(journal); status != 0) return status;
  journal->keyNum = kSequenceKey;
  if (int32_t status = btrvGetDirect(journal); status != 0) return status;
  uint32_t previous = storedCrc(journal);
  for (;;) {
    if (int32_t status = btrvGetOp(journal, kGetNext); status != 0) return status;
    auto* crcField = static_cast<char*>(journal->data) + offsetof(AuditRecord, crc);
    if (!wellFormed(journal)) return btrvGetPos(journal);
    const uint32_t stored = fieldAt(journal, offsetof(AuditRecord, crc));
    std::memcpy(crcField, &previous, sizeof previous);
    const uint32_t computed = crc32Buf(journal->data, journal->dataLen);
    std::memcpy(crcField, &stored, sizeof stored);
    if (computed != stored) return btrvGetPos(journal);
    if (procedure && procedure(user) != 0) return kStopped;
    previous = storedCrc(journal);
  }
}
