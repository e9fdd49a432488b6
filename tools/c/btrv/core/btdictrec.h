// Inside the core: the byte layout of the dictionary's 87-byte 'f', 'd'
// and 'k' records and the little-endian reads the readers of them share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace btdict {

inline constexpr size_t kLetterAt = 4;
inline constexpr size_t kNameBytes = 13;  // key 1: the letter, then 13 bytes of name
// 'f' record.
inline constexpr size_t kFileNameAt = 5;
inline constexpr size_t kFileOwnerAt = 18;
inline constexpr size_t kFileContentsAt = 29, kFileContentsLen = 33;
inline constexpr size_t kFileSpecAt = 62;
inline constexpr size_t kFileFlagsAt = 72;
inline constexpr size_t kMaxVarLenAt = 78;
inline constexpr size_t kUseBlobAt = 80;
// 'd' and 'k' records.
inline constexpr size_t kOwnerFileAt = 5;
// 'd' record.
inline constexpr size_t kFieldNameAt = 11, kFieldNameLen = 24;
inline constexpr size_t kFieldTypeAt = 35;
inline constexpr size_t kFieldWidthAt = 38;
inline constexpr size_t kFieldSizeAt = 40;
inline constexpr size_t kFieldContentsAt = 42, kFieldContentsLen = 37;
inline constexpr size_t kViewScrolAt = 79;
inline constexpr size_t kScaleAt = 84;
// 'k' record.
inline constexpr size_t kKeyContentsAt = 17, kKeyContentsLen = 22;
inline constexpr size_t kKeyFieldAt = 11;
inline constexpr size_t kKeySpecAt = 39;
inline constexpr size_t kKeySizeAt = 41;
inline constexpr size_t kKeyFlagsAt = 43;
inline constexpr size_t kKeyTypeAt = 49;
inline constexpr size_t kKeyNullAt = 50;
inline constexpr size_t kKeyNumberAt = 53;
inline constexpr size_t kPrimaryAt = 55;

inline constexpr uint16_t kSegContinues = 0x10;

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int32_t get32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace btdict
