// The dictionary field-type codes: the value types of record fields, panel
// fields, list columns and browser cells.  A value type byte carries the
// code in its low seven bits; kFtComputed added says that the value is held
// in its computation form rather than its record form.
#pragma once

#include <cstdint>

enum FieldType : uint8_t {
  FT_INT16 = 0,
  FT_INT32 = 1,
  FT_FLOAT = 2,
  FT_FLOATG = 3,
  FT_DOUBLE = 4,
  FT_DOUBLEG = 5,
  FT_DOUBLEM = 6,
  FT_STRING = 7,
  FT_SNR = 8,
  FT_DATE = 9,
  FT_TIME = 10,
  FT_SHTM = 11,
  FT_CHR = 12,
  FT_UCHR = 13,
  FT_LDMON = 14,
  FT_LDMONR = 15,
  FT_DOUBLER = 16,
  FT_LDOUBLE = 17,
  FT_NUMSTR = 18,
  FT_DECIMAL = 19,
  FT_MONEY_OLD = 20,
  FT_LMONEY_OLD = 21,
  FT_MONEYR_OLD = 22,
  FT_LMONEYR_OLD = 23,
  FT_BINARY = 24,
  FT_NUMERIC = 25,
  FT_INT64 = 26,
};

inline constexpr uint8_t kFtComputed = 0x80;
inline constexpr uint8_t kFtCodeMask = 0x7F;
