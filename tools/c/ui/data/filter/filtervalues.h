// What the filter test and the SQL builders share: the family of a value
// type, the loads of stored values and the tolerances by the column's
// decimals.
//
// fltFamily: how a type compares (FltNone for the types that never pass).
// fltExactKey: the exact families' values as one ordered number: 16-, 32-
// and 64-bit integers, bytes, the date as its 32-bit word, times without
// hundredths (FT_SHTM also without seconds).
// fltFloatOf: a floating value (FT_LDOUBLE in record form from its 10-byte
// real); fltFloatTolerance 0.5 x 10^-dec, 0.5 for dec below 1.
// fltMoneyTolerance: the money types' tolerance as a raw amount: 0.5 x
// 10^-dec for dec below 1, else 0.5, through FMoney's conversion from a
// floating number (which counts minor units); raises FDecimal_Exception
// when it does not fit.
// fltDecimalTolerance2: twice FT_DECIMAL's tolerance in raw units
// (10^(4-dec), 10^4 for dec below 1); 0 for dec of 4 and more, where the
// amount holds no finer digit and values compare exactly.
// fltNumericDigits: d of FT_NUMERIC (the low byte of dec, the whole dec in
// SQL mode, 0 below 1); its tolerance is 5 x 10^-(d+1).
// fltPasses (op, below, belowHigh): the rule of a tolerance operator from
// the two tests g < -t and g < t; with t = 0 pass g < 0 and g <= 0, which
// gives the exact rules.  fltPassesExact (op, order): the exact rules from
// the sign of column - value.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "core/fieldtype.h"
#include "ui/field/valvalue.h"

enum FltFamily { FltNone, FltExact, FltFloat, FltMoney, FltDecimal, FltNumeric, FltText };

constexpr FltFamily fltFamilyOf(int type) {
  switch (type) {
    case FT_INT16:
    case FT_INT32:
    case FT_DATE:
    case FT_TIME:
    case FT_SHTM:
    case FT_CHR:
    case FT_UCHR:
    case FT_INT64:
    case kFtComputed | FT_INT16:
    case kFtComputed | FT_INT32:
    case kFtComputed | FT_DATE:
    case kFtComputed | FT_TIME:
    case kFtComputed | FT_SHTM:
    case kFtComputed | FT_INT64:
      return FltExact;
    case FT_FLOAT:
    case FT_FLOATG:
    case FT_DOUBLE:
    case FT_DOUBLEG:
    case FT_LDOUBLE:
    case kFtComputed | FT_FLOAT:
    case kFtComputed | FT_FLOATG:
    case kFtComputed | FT_DOUBLE:
    case kFtComputed | FT_DOUBLEG:
    case kFtComputed | FT_LDOUBLE:
      return FltFloat;
    case FT_DOUBLEM:
    case FT_DOUBLER:
    case FT_LDMON:
    case FT_LDMONR:
    case kFtComputed | FT_DOUBLEM:
    case kFtComputed | FT_DOUBLER:
    case kFtComputed | FT_LDMON:
    case kFtComputed | FT_LDMONR:
      return FltMoney;
    case FT_DECIMAL:
    case kFtComputed | FT_DECIMAL:
      return FltDecimal;
    case FT_NUMERIC:
    case kFtComputed | FT_NUMERIC:
      return FltNumeric;
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR:
      return FltText;
    default:
      return FltNone;
  }
}

// By type byte, so that a test over many rows pays one load for it.
inline constexpr auto kFltFamilies = [] {
  std::array<FltFamily, 256> all{};
  for (int t = 0; t < 256; ++t) all[static_cast<std::size_t>(t)] = fltFamilyOf(t);
  return all;
}();

inline FltFamily fltFamily(int type) {
  return type >= 0 && type < 256 ? kFltFamilies[static_cast<std::size_t>(type)] : FltNone;
}

inline double fltFloatOf(const void* value, int type) {
  switch (type) {
    case FT_FLOAT:
    case FT_FLOATG:
    case kFtComputed | FT_FLOAT:
    case kFtComputed | FT_FLOATG:
      return valLoad<float>(value);
    case FT_LDOUBLE:
      return valDoubleOf(value, true);
    default:
      return valLoad<double>(value);
  }
}

int64_t fltExactKey(const void* value, int type);
double fltFloatTolerance(int dec);
int64_t fltMoneyTolerance(int dec);
int64_t fltDecimalTolerance2(int dec);
int fltNumericDigits(int dec);

int fltPasses(int op, bool below, bool belowHigh);
int fltPassesExact(int op, int order);

inline int64_t fltRawAmount(const void* value) {
  int64_t raw;
  std::memcpy(&raw, value, sizeof raw);
  return raw;
}

inline bool fltTextType(int type) {
  return type == FT_STRING || type == FT_SNR || type == FT_NUMSTR;
}
