// The records of a structure dictionary file, byte for byte.
//
// A dictionary is a record-manager file of 87-byte records of three kinds,
// told apart by the letter at offset 4: 'f' a file (a structure), 'd' one
// field of a file, 'k' one key segment of a file.  Integers are
// little-endian; texts are terminated and padded with zero bytes inside
// their fields, in the suite's OEM code page.
//
// Keys as the readers use them: 0 the record identifier (4 bytes); 1 the
// letter and the name (14 bytes), which finds the 'f' record of a
// structure; 2 the file identifier, the letter and the number (7 bytes),
// which walks the 'd' or 'k' records of one file in number order.
//
// dictFieldTypeName and dictKeyTypeName give the names a type is shown by
// (field types padded with blanks to 7 characters); null for a type that
// has none.
#pragma once

#include <cstdint>

inline constexpr uint32_t kDictRecordLen = 87;
inline constexpr uint32_t kDictKeyLen = 14;
inline constexpr int32_t kDictKeyById = 0;
inline constexpr int32_t kDictKeyByName = 1;
inline constexpr int32_t kDictKeyByFile = 2;
inline constexpr char kDictFileLetter = 'f';
inline constexpr char kDictFieldLetter = 'd';
inline constexpr char kDictKeyLetter = 'k';

// Key segment flags the dictionary layer reads.
inline constexpr uint16_t kDictSegContinues = 0x10;
inline constexpr uint16_t kDictSegAcs = 0x20;
inline constexpr uint16_t kDictSegDescending = 0x40;
inline constexpr uint16_t kDictSegExtended = 0x100;

// Field types.
inline constexpr uint16_t kDictTypeInt = 0;
inline constexpr uint16_t kDictTypeLong = 1;
inline constexpr uint16_t kDictTypeString = 7;
inline constexpr uint16_t kDictTypeChar = 12;
inline constexpr uint16_t kDictTypeUchar = 13;
inline constexpr uint16_t kDictTypeNumeric = 25;

// Key types (the record manager's extended types).
enum DictKeyType : uint8_t {
  kDictKeyString = 0,
  kDictKeyInteger = 1,
  kDictKeyFloat = 2,
  kDictKeyDate = 3,
  kDictKeyTime = 4,
  kDictKeyDecimal = 5,
  kDictKeyMoney = 6,
  kDictKeyLogical = 7,
  kDictKeyNumeric = 8,
  kDictKeyBfloat = 9,
  kDictKeyLstring = 10,
  kDictKeyZstring = 11,
  kDictKeyUnbin = 14,
  kDictKeyAutoinc = 15,
  kDictKeyCurrency = 19,
};

#pragma pack(push, 1)

struct DictFileRec {
  int32_t codeFile;
  char group;
  char name[13];
  char owner[9];
  uint16_t typeOwner;  // bit 0 R, bit 1 E
  char contents[33];
  uint16_t recLen;  // the record manager's file specification starts here
  uint16_t pageSize;
  uint8_t reserve1[6];
  uint16_t flags;  // bit 0: variable-length records
  uint8_t reserve2[4];
  uint16_t maxVarLen;
  uint8_t useBlob;
  uint8_t unused[6];
};

struct DictFieldRec {
  int32_t codeField;
  char group;
  int32_t codeFile;
  uint16_t number;
  char name[24];
  uint8_t type;
  uint16_t point;
  uint16_t width;
  uint16_t size;
  char contents[37];
  char viewScrol[2];  // first byte 0: hidden in lists
  char viewPanel[2];
  uint8_t viewExport;
  uint8_t numericScale;  // NUMERIC fields: decimal places, 0 means 4
  uint8_t unused[2];
};

struct DictKeyRec {
  int32_t codeKey;
  char group;
  int32_t codeFile;
  uint16_t number;
  int32_t codeField;
  uint16_t fldOffset;
  char contents[22];
  uint8_t position[2];  // the record manager's key specification starts here
  uint16_t size;
  uint16_t flags;
  uint8_t reserve1[4];
  uint8_t type;
  uint8_t nullValue;
  uint8_t reserve2[4];  // the third byte, in a key's first segment: its number
  uint8_t primary;
  uint8_t unused[31];
};

#pragma pack(pop)

static_assert(sizeof(DictFileRec) == kDictRecordLen);
static_assert(sizeof(DictFieldRec) == kDictRecordLen);
static_assert(sizeof(DictKeyRec) == kDictRecordLen);

const char* dictFieldTypeName(unsigned type);
const char* dictKeyTypeName(unsigned type);
