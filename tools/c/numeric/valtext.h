// Typed field values as plain text (no picture), and the money value as a
// decimal.
//
// valMoneyToNum widens an 8-byte money value (an integer count of 1/10000)
// into a Numeric96_t with 4 decimal places, exactly.
// valToTextPlain renders a value of the kind: integers of 1, 2, 4 or 8
// bytes; floating point of 4, 8 or 10 bytes with the decimals; money of 8
// bytes with the decimals (10 bytes: an extended real); dates
// "dd.mm.yyyy"; times "hh:mm:ss.hh"; numeric (the 8-byte money value
// widened) with the decimals.  No display flag changes the text yet; an
// unknown kind or length gives "".
#pragma once

#include <cstdint>
#include <string>

#include "numeric/numeric96.h"

enum ValKind : int32_t {
  kValInteger = 1,
  kValFloat = 2,
  kValMoney = 3,
  kValDate = 6,
  kValTime = 7,
  kValNumeric = 9,
};

void valMoneyToNum(const void* money, Numeric96_t* out);
std::string valToTextPlain(const void* value, int32_t length, int32_t decimals, int32_t kind,
                           uint32_t flags);
