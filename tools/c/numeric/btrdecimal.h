// BtrDecimal: the record manager's packed decimal, 15 bytes: 29 BCD digits,
// most significant first (nibble 2k is the high half of byte k), and a sign
// nibble in the low half of byte 14: 0xD negative, written 0xF otherwise and
// read as positive for any other value.  The count of decimals comes from the
// field's definition.
//
// The converters report through the Numeric96_t overflow handler (operation
// code 7); when the handler returns, they go on with what they have: the low
// 29 digits are written, the low 96 bits are read.  A value that is not
// normal is packed as zero.  The portable-mode flag chooses between the
// direct converters (set, the start state) and the text converters.
#pragma once

#include <cstdint>

#include "numeric/numeric96.h"

struct BtrDecimal {
  uint8_t bytes[15];
};
static_assert(sizeof(BtrDecimal) == 15, "BtrDecimal is 15 bytes");

void numericToBtrDecimal(BtrDecimal* target, const Numeric96_t* value, int decimals);
void btrDecimalToNumeric(const BtrDecimal* packed, Numeric96_t* target, int decimals);

void btrDecimalEncodeDirect(BtrDecimal* target, const Numeric96_t* value, int decimals);
void btrDecimalEncodeText(BtrDecimal* target, const Numeric96_t* value, int decimals);
void btrDecimalDecodeDirect(const BtrDecimal* packed, Numeric96_t* target, int decimals);
void btrDecimalDecodeText(const BtrDecimal* packed, Numeric96_t* target, int decimals);
