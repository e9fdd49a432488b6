// Key ranges for reading a journal: its dates (key 0), or the text, date
// and time of a key 5.
#include <cstring>

#include "btrv/btrvfile.h"
#include "ui/data/audit/audit.h"

namespace {

constexpr int32_t kNoJournal = 3, kShortKeyBuffer = 21;
constexpr int32_t kDateKey = 0, kTextKey = 5;
// The text fills bytes 0-20, the date 21-24, and the time starts at 25.
constexpr size_t kTextLen = 21, kTextDateAt = 21, kTextTimeAt = 25;
constexpr size_t kTextKeyLen = kTextTimeAt + sizeof(TimeRec);

// Dates and times as numbers that sort as they do.
uint32_t dateOrder(const unsigned char* at) {
  DateRec d;
  std::memcpy(&d, at, sizeof d);
  // The year goes highest, so plain number order is date order: 5 March 2024 gives 0x07E80305. The
  // copy into a local avoids reading an unaligned record, as the date in a text key starts at an
  // odd offset.
  return uint32_t{d.year} << 16 | uint32_t{d.month} << 8 | d.day;
}
uint32_t timeOrder(const unsigned char* at) {
  TimeRec t;
  std::memcpy(&t, at, sizeof t);
  return uint32_t{t.hour} << 24 | uint32_t{t.min} << 16 | uint32_t{t.sec} << 8 | t.hund;
}

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// Both bounds belong to the range.
bool outside(uint32_t v, uint32_t low, uint32_t high) { return v < low || v > high; }

int dateBeyond(BtrvFile* file) {
  return outside(dateOrder(bytes(file->key)), dateOrder(bytes(file->key2)),
                 dateOrder(bytes(file->key3)));
}

// Tests text, date and time each against its own bounds, not the key as one compound value. A key
// whose text lies between the bounds is still beyond when its date is not.
int textBeyond(BtrvFile* file) {
  const unsigned char *key = bytes(file->key), *low = bytes(file->key2), *high = bytes(file->key3);
  return std::memcmp(key, low, kTextLen) < 0 || std::memcmp(key, high, kTextLen) > 0 ||
         outside(dateOrder(key + kTextDateAt), dateOrder(low + kTextDateAt),
                 dateOrder(high + kTextDateAt)) ||
         outside(timeOrder(key + kTextTimeAt), timeOrder(low + kTextTimeAt),
                 timeOrder(high + kTextTimeAt));
}

void putWord(void* at, uint32_t word) { std::memcpy(at, &word, sizeof word); }

}  // namespace

// Puts the lowest key in key2 and the highest in key3, where the rangeLimit callbacks look for
// them. The length check comes first, so a refused call leaves the journal's key number and limit
// as they were.
int32_t auditSetRange(BtrvFile* journal, int32_t keyNum, const DateRec* from, const DateRec* to) {
  if (!journal) return kNoJournal;
  if (keyNum == kDateKey || keyNum == kTextKey) {
    const size_t need = keyNum == kDateKey ? sizeof(DateRec) : kTextKeyLen;
    if (journal->keyLen < need) return kShortKeyBuffer;
  }
  journal->keyNum = keyNum;
  // For a key number other than 0 and 5 the limit stays null and the bounds are not written.
  journal->rangeLimit = nullptr;
  auto* low = static_cast<unsigned char*>(journal->key2);
  auto* high = static_cast<unsigned char*>(journal->key3);
  if (keyNum == kDateKey) {
    if (from)
      std::memcpy(low, from, sizeof *from);
    else
      putWord(low, nullDateValue());
    // A from without a to means that single day; a to without a from means everything up to it;
    // neither means all dates.
    if (to || from)
      std::memcpy(high, to ? to : from, sizeof(DateRec));
    else
      putWord(high, maxDateValue());
    journal->rangeLimit = dateBeyond;
  } else if (keyNum == kTextKey) {
    std::memset(low, 0, kTextKeyLen);
    // Twenty 0xFF bytes and a terminator sort above ordinary text, and the zeroed low bound sorts
    // below it, so the text does not narrow the range.
    std::memset(high, 0xFF, kTextLen - 1);
    high[kTextLen - 1] = 0;
    // For this key from selects one day by filling both date bounds; to is not consulted.
    if (from) {
      std::memcpy(low + kTextDateAt, from, sizeof *from);
      std::memcpy(high + kTextDateAt, from, sizeof *from);
    } else {
      putWord(low + kTextDateAt, nullDateValue());
      putWord(high + kTextDateAt, maxDateValue());
    }
    putWord(low + kTextTimeAt, nullTimeValue());
    putWord(high + kTextTimeAt, maxTimeValue());
    journal->rangeLimit = textBeyond;
  }
  return 0;
}
