// The stored forms of field values as the value texts read and write them:
// loads from buffers that may be unaligned, the floating value of FT_LDOUBLE
// and the old money types (a 10-byte extended real in record form), and the
// FT_NUMERIC decimal (a packed decimal of the length word's second byte as
// scale, 4 in SQL mode, or in computation form a Numeric96_t).
#pragma once

#include <cstring>

#include "appsvc/bapp.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"
#include "numeric/numeric96.h"

template <class T>
T valLoad(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline double valDoubleOf(const void* p, bool extended) {
  if (!extended) return valLoad<double>(p);
  const auto e = valLoad<Ext80>(p);
  return ext80ToDouble(&e);
}

// The scale of a stored FT_NUMERIC value.
inline int valNumericScale(int dec) { return bappSqlMode ? 4 : (dec >> 8) & 0xFF; }

inline Numeric96_t valNumericOf(const void* p, int dec, bool computed) {
  if (computed) return valLoad<Numeric96_t>(p);
  const auto packed = valLoad<BtrDecimal>(p);
  Numeric96_t n;
  btrDecimalToNumeric(&packed, &n, valNumericScale(dec));
  return n;
}
