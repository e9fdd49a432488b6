// The numeric helpers the record-access library takes from the script
// interpreter's numeric bridge.
//
// ktlNumFromInt (integer, out) makes a Numeric96_t of the integer.
// ktlNumToBtrDecimal4 (field, value) stores the value in the field as a
// 15-byte BtrDecimal with 4 decimal places.
#pragma once

#include <cstdint>

#include "numeric/numeric96.h"

void ktlNumFromInt(int32_t value, Numeric96_t* out);
void ktlNumToBtrDecimal4(void* field, const Numeric96_t* value);
