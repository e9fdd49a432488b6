/*
 * Shrinks a NUMERIC magnitude by dividing it by ten and lowering the scale to match; the digits
 * divided off are lost, and a failed call leaves the value unchanged.
 */
#include <sql.h>

#include <cstring>

#include "dbcommon.h"

namespace {

int decimalDigits(int32_t v) {
  int n = 0;
  for (; v != 0; v /= 10) ++n;
  return n;
}

}  // namespace

bool numericFitScale(tagSQL_NUMERIC_STRUCT* value) {
  unsigned __int128 magnitude = 0;
  for (int i = 15; i >= 0; --i) magnitude = magnitude << 8 | value->val[i];
  int32_t top = static_cast<int32_t>(static_cast<uint32_t>(magnitude >> 96));
  int digits = decimalDigits(top);
  int scale = static_cast<SQLSCHAR>(value->scale);
  if (digits > scale) return false;
  if (digits == 0) return true;
  // With 12 in the bits from 96 up and scale 5, digits is 2: dividing by 100 brings the magnitude
  // below 2^96 and the scale to 3.
  for (int i = 0; i < digits; ++i) magnitude /= 10;
  scale -= digits;
  if (magnitude >> 95 & 1) {
    if (scale == 0) return false;
    magnitude /= 10;
    --scale;
  }
  for (int i = 0; i < 16; ++i, magnitude >>= 8) value->val[i] = static_cast<SQLCHAR>(magnitude);
  value->scale = static_cast<SQLSCHAR>(scale);
  return true;
}
