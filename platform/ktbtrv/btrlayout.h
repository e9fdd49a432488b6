// File and key layouts: the create buffer a caller hands over, checked
// and taken apart, and the stat buffer given back.
//
// The buffer is little-endian: a 16-byte file layout (record length
// at 0, page size at 2, number of keys at 4, record count at 6, file flags
// at 10), one 16-byte layout per key segment (position from 1 at 0,
// length at 2, flags at 4, unique-value count at 6, extended type at 10,
// null value at 11, key number at 14), and, when a segment asks for it, the
// alternate collating sequence: 0xAC, an 8-byte name, 256 bytes of mapping.
// Key numbers come from byte 14 when the file flags carry 0x400, else they
// count from 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Key segment flags.
enum : uint16_t {
  kSegDuplicates = 0x1,
  kSegModifiable = 0x2,
  kSegBinary = 0x4,
  kSegNullAll = 0x8,
  kSegContinues = 0x10,
  kSegAcs = 0x20,
  kSegDescending = 0x40,
  kSegExtended = 0x100,
  kSegNullAny = 0x200,
};

// Extended key types, and the type a segment without an extended type has.
enum BtrKeyType : uint8_t {
  kTypeString = 0,
  kTypeInteger = 1,
  kTypeFloat = 2,
  kTypeDate = 3,
  kTypeTime = 4,
  kTypeDecimal = 5,
  kTypeMoney = 6,
  kTypeLogical = 7,
  kTypeLstring = 10,
  kTypeZstring = 11,
  kTypeUnbin = 14,
  kTypeAutoinc = 15,
  kTypeCurrency = 19,
};

enum : uint16_t { kFileVariable = 0x1, kFileKeyNumbers = 0x400 };

constexpr size_t kLayoutSize = 16;
constexpr size_t kAcsSize = 265;
constexpr int kMaxKeyNumber = 118;

struct BtrSegment {
  uint16_t offset;  // from 0 in the record
  uint16_t length;
  uint16_t flags;
  uint8_t type;  // BtrKeyType, binary segments as kTypeUnbin
  uint8_t nullValue;
  uint8_t raw[kLayoutSize];
};

struct BtrKey {
  int number;
  uint16_t flags;   // of its first segment
  uint16_t length;  // of its value: the sum of its segments
  std::vector<BtrSegment> segments;
};

struct BtrFileLayout {
  uint8_t head[kLayoutSize];
  uint16_t recordLength;
  uint16_t fileFlags;
  std::vector<BtrKey> keys;  // in the order of the layout
  std::string acs;           // kAcsSize bytes, or empty

  bool variable() const { return fileFlags & kFileVariable; }
  const BtrKey* key(int number) const;
  size_t segmentCount() const;
  // The 256-byte mapping, or null without a collating sequence.
  const uint8_t* acsMap() const;
  // The layout as create takes it, key numbers always in byte 14
  // and the counts zero.
  std::string serialize() const;
};

// Checks and takes apart a create buffer; returns 0 or the status that
// names the first fault (22, 24, 26, 27, 28, 29, 45, 48, 49).  numbered
// takes the key numbers from byte 14 whatever the file flags say.
int16_t btrParseLayout(const uint8_t* data, uint32_t length, bool numbered, BtrFileLayout& out);
