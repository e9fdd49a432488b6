// One dictionary table in memory: a row of FMT_NAMES with its FMT_FIELDS
// and FMT_KEYS rows, filled from the database or from an XML dictionary
// file and written to either.  Identifiers (T_ID, T_FMTID, T_FMTFLDID,
// T_OFFSET, T_SEGNUM) are not kept: an import gives them anew.  Texts are
// UTF-16; type members hold the dictionary's codes (fmtcodes.h).
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct FmtFieldElement {
  std::u16string name;
  int32_t type = 0;
  int32_t size = 0;
  int32_t outLen = 0;
  int32_t decPoint = 0;
  bool hidden = false;
  std::u16string comment;
};

struct FmtSegmentElement {
  std::u16string fieldName;
  bool alternate = false;
  bool descending = false;
  bool local = false;
  int32_t type = 0;
  int32_t nullValue = 0;
  bool isReal = false;  // true when T_ISREAL is 0
  std::u16string comment;
};

struct FmtKeyElement {
  int32_t keyNum = 0;
  bool duplicates = false;
  bool modifiable = false;
  bool binary = false;
  bool nullVal = false;
  bool supplement = false;
  bool extended = false;
  bool manual = false;
  std::vector<FmtSegmentElement> segments;
};

// The T_FLAGS bits of FMT_KEYS: the key's own bits go into every row of the
// key; kFmtKeyNotLast marks a segment that is not the key's last.
enum FmtKeyFlags : int32_t {
  kFmtKeyDuplicates = 0x0001,
  kFmtKeyModifiable = 0x0002,
  kFmtKeyBinary = 0x0004,
  kFmtKeyNullVal = 0x0008,
  kFmtKeyNotLast = 0x0010,
  kFmtSegAlternate = 0x0020,
  kFmtSegDescending = 0x0040,
  kFmtKeySupplement = 0x0080,
  kFmtKeyExtended = 0x0100,
  kFmtKeyManual = 0x0200,
  kFmtSegLocal = 0x4000,
};

// The T_FLAGS bits of FMT_NAMES.
enum FmtNameFlags : int32_t {
  kFmtNameTemporary = 0x10,
  kFmtNameStruct = 0x20,
};

struct FmtTableElement {
  std::u16string name;
  std::u16string owner;
  int32_t cacheSize = 0;
  int32_t pkIdx = 0;
  int32_t blobType = 0;
  int32_t blobLen = 0;
  bool temporary = false;
  bool structure = false;
  std::u16string comment;
  std::vector<FmtFieldElement> fields;
  std::vector<FmtKeyElement> keys;
  // Why the table cannot be stored as it was written (a value outside its
  // column, a text cut or not held by the code page), OEM text; empty when
  // it can.  The reader keeps the first such fault of the table.
  std::string fault;
};

using FmtTableList = std::list<std::shared_ptr<FmtTableElement>>;

// Moves the elements gathered in a reused vector to the end of their
// table's own, which then takes one allocation of their size instead of
// one per doubling; the gathering vector is left empty with its capacity.
template <class T>
void fmtMoveGathered(std::vector<T>& gathered, std::vector<T>& to) {
  to.insert(to.end(), std::make_move_iterator(gathered.begin()),
            std::make_move_iterator(gathered.end()));
  gathered.clear();
}
