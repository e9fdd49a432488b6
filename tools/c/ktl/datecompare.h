// Ordering of packed dates and times as the script bridge compares them.
//
// A packed date {day, month, year16} and a packed time {hundredths, seconds,
// minutes, hours} are read as one little-endian unsigned 32-bit word each, so
// that the word orders chronologically.  No normalisation: an invalid date
// compares by its bytes.  Both functions answer -1, 0 or 1 and never fail.
#pragma once

#include <cstdint>

namespace ktl_detail {
inline uint32_t packedWord(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline int orderWords(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }
}  // namespace ktl_detail

inline int dateCompare(const void* a, const void* b) {
  return ktl_detail::orderWords(ktl_detail::packedWord(a), ktl_detail::packedWord(b));
}

inline int timeCompare(const void* a, const void* b) {
  return ktl_detail::orderWords(ktl_detail::packedWord(a), ktl_detail::packedWord(b));
}
