// decDigits: the decimal digits of an unsigned 64-bit magnitude, written
// backwards so that the caller needs no second pass.  The buffer must hold 20
// characters before `end`; the digits occupy [result, end).  Zero gives "0".
#pragma once

#include <cstdint>

inline char* decDigits(std::uint64_t magnitude, char* end) {
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return end;
}
