// A structure compared with the file it is opened on, and the record
// buffer cleared for it.
#include <cstring>

#include "btrv/core/btdictrec.h"
#include "btrv/core/btstruct.h"
#include "numeric/ktlnum.h"

namespace {

using btdict::get16;
using btdict::kSegContinues;

// Compares a structure's record length, longest key and key segments with what an open file's stat
// says, and prepares empty records for the structure. StrucCheckFile fills one BtMismatch, which
// Checker reuses for each difference and passes to the database's error report. Some differences
// fail the check and others are only reported; the result also becomes the database's lastStatus.
constexpr size_t kStatBytes = 2185;
constexpr size_t kSpecStart = 16;
constexpr size_t kSpecBytes = 16;
// Leaves the top two bits of the file's flags out of the comparison: 0x4110 counts as 0x0110.
constexpr uint16_t kFlagsCompared = 0x3FFF;
constexpr int32_t kNumericField = 25;
constexpr int32_t kNumericBytes = 16;

// Key type, key flags and field size differences are reported without failing the check; the other
// kinds make it return -1.
enum MismatchKind : int32_t {
  kRecordLength = 1,
  kSegmentMissing = 2,
  kSegmentPlace = 3,
  kKeyType = 4,
  kKeyLength = 5,
  kKeyFlags = 6,
  kFieldSize = 7,
  kTypeNotAllowed = 8,
};

// The key types a field type may be keyed by.
bool keyTypeAllowed(int32_t fieldType, uint8_t keyType, uint16_t dictVersion) {
  switch (fieldType) {
    case 0:
    case 1:
    case 26:
      return keyType == 1 || keyType == 14 || keyType == 15;
    case 2:
    case 3:
    case 4:
    case 5:
    case 17:
      return keyType == 2;
    case 6:
    case 14:
    case 15:
    case 16:
      // The dictionary version read at login decides here: version 0 allows key type 2, later
      // versions 1 or 19.
      return dictVersion > 0 ? keyType == 1 || keyType == 19 : keyType == 2;
    case 7:
    case 8:
      return keyType == 0 || keyType == 11;
    case 9:
      return keyType == 3;
    case 10:
    case 11:
      return keyType == 4;
    case 12:
      return keyType == 0;
    case 13:
      return keyType == 0 || keyType == 14;
    case 25:
      return keyType == 5;
    default:
      return false;
  }
}

// The stat's key specification of key number and segment, or null.
const uint8_t* findSpec(const uint8_t* stat, int32_t keyNum, int32_t segNum) {
  const uint16_t keys = get16(stat + 4);
  const size_t room = (kStatBytes - kSpecStart) / kSpecBytes;
  size_t at = 0;
  for (int32_t key = 0, number = 0; key < keys && at < room; ++key, ++number) {
    for (int32_t seg = 0; at < room; ++seg) {
      const uint8_t* spec = stat + kSpecStart + at++ * kSpecBytes;
      // A non-zero byte 14 in a key's first segment sets its number, and later keys count on from
      // there: bytes 0, 5, 0 number the keys 0, 5, 6.
      if (seg == 0 && spec[14] != 0) number = spec[14];
      if (number == keyNum && seg == segNum) return spec;
      if (!(get16(spec + 4) & kSegContinues)) break;
    }
  }
  return nullptr;
}

class Checker {
 public:
  Checker(BtMismatch* m, BtTable* t, const BtStruct* s) : m_(m), t_(t), s_(s) {}

  void raise(int32_t kind, bool fails) {
    m_->kind = kind;
    // Once set, the failure stays, so a later report that does not fail cannot clear it.
    if (fails) status_ = -1;
    btReportError(t_->db, kBtEventMismatch, m_);
  }

  // False when the segment fails the check.
  bool segment(int32_t i, const uint8_t* stat) {
    const BtStrucSeg& seg = s_->segs[i];
    m_->keyNum = seg.keyNum;
    m_->segment = seg.segNum;
    // A negative field index counts as a missing segment, which also keeps it from indexing the
    // fields below.
    const uint8_t* spec = seg.field < 0 ? nullptr : findSpec(stat, seg.keyNum, seg.segNum);
    if (!spec) {
      raise(kSegmentMissing, true);
      return false;
    }
    const BtStrucField& field = s_->fields[seg.field];
    m_->expectedLen = seg.size;
    m_->foundLen = get16(spec + 2);
    m_->fieldOffset = field.offset;
    // The file counts positions from 1 and the structure from 0, so position 1 matches offset 0.
    m_->positionFound = int32_t(get16(spec)) - 1;
    if (m_->expectedLen != m_->foundLen || m_->fieldOffset != m_->positionFound) {
      raise(kSegmentPlace, true);
      return false;
    }
    if (s_->keyAttrs) {
      // Attributes run parallel to segs, one for each segment index.
      const BtKeyAttr& attr = s_->keyAttrs[i];
      m_->expectedFlags = attr.flags;
      m_->foundFlags = get16(spec + 4) & kFlagsCompared;
      if (m_->expectedFlags != m_->foundFlags) raise(kKeyFlags, false);
      m_->expectedType = attr.type;
      m_->foundType = spec[10];
      if (m_->expectedType != m_->foundType) raise(kKeyType, false);
    }
    // A type 7 field may be keyed by only its first part: size 30 with a segment of 10 passes, but
    // a segment larger than the field is reported.
    if (field.size != seg.size && !(field.size > seg.size && field.type == 7))
      raise(kFieldSize, false);
    if (!keyTypeAllowed(field.type, spec[10], t_->db->dictVersion)) {
      m_->expectedType = field.type;
      m_->foundType = spec[10];
      raise(kTypeNotAllowed, true);
      return false;
    }
    return true;
  }

  int32_t status_ = 0;

 private:
  BtMismatch* m_;
  BtTable* t_;
  const BtStruct* s_;
};

}  // namespace

int32_t StrucCheckFile(BtMismatch* m, BtTable* t, const BtStruct* s, const void* stat, bool full) {
  if (!m || !t || !s || !stat) return -1;
  BtDatabase* db = t->db;
  db->lastStatus = 0;
  std::memset(m, 0, sizeof *m);
  m->table = t;
  Checker check(m, t, s);
  const int32_t length = StrucRecordLength(s);
  // Without full, the structure may be shorter than the file's record: 100 against 120 passes, 120
  // against 100 fails. With full, the lengths must be equal.
  if (length != t->fixedLen && (full || length > t->fixedLen)) {
    m->expectedLen = length;
    m->foundLen = t->fixedLen;
    check.raise(kRecordLength, true);
  }
  const int32_t keyLen = StrucMaxKeyLength(s);
  if (keyLen != t->keyLen) {
    // A shorter key is accepted here, but the status is returned instead of 0 because the record
    // length may already have failed.
    if (!full && keyLen < t->keyLen) return db->lastStatus = check.status_;
    m->expectedLen = keyLen;
    m->foundLen = t->keyLen;
    check.raise(kKeyLength, true);
  }
  // Segments are checked even after a length mismatch, and the loop stops at the first one that
  // fails.
  if (full)
    for (int32_t i = 0; i < s->segCount; ++i)
      if (!check.segment(i, static_cast<const uint8_t*>(stat))) break;
  return db->lastStatus = check.status_;
}

int32_t StrucCheckFileFull(BtMismatch* m, BtTable* t, const BtStruct* s, const void* stat) {
  return StrucCheckFile(m, t, s, stat, true);
}

void StrucClearRecord(const BtStruct* s, void* record, int32_t length) {
  if (!record || length <= 0) return;
  std::memset(record, 0, size_t(length));
  // Without a structure or outside SQL mode, plain zero bytes are the whole result.
  if (!s || !s->db || !s->db->sqlMode) return;
  Numeric96_t zero;
  ktlNumFromInt(0, &zero);
  for (int32_t i = 0; i < s->fieldCount; ++i) {
    const BtStrucField& f = s->fields[i];
    // Writes an encoded zero only where the field fits in the cleared length: offset 90 plus 16
    // bytes is past a length of 100, so that field is skipped.
    if (f.type == kNumericField && f.size == kNumericBytes && f.offset + f.size <= length)
      ktlNumToBtrDecimal4(static_cast<uint8_t*>(record) + f.offset, &zero);
  }
}
