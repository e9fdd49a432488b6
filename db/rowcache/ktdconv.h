// The conversion matrix between value types: one small function per pair
// that converts, chosen once and then callable without any dispatch.
//
// Integers widen by their own signedness and are cut to the target width
// without range checks; floating values truncate toward zero; FDecimal_t
// and Numeric96_t overflow raises their own exceptions.  Texts are cut to
// the target buffer and terminated; the answer for a text target is its
// length with the terminator, or -3 when it was cut.  Every other answer
// is 0.  The functions read only the source value and write only the target.
#pragma once

#include <cstdint>

#include "coldesc.h"

enum class KTDConvLookup {
  Found,      // *fn is the function
  Blank,      // the pair has no conversion: "Conversion error"
  Untouched,  // a source type outside the matrix: nothing is converted
};

KTDConvLookup ktdFindConversion(uint32_t sourceType, uint32_t targetType, int32_t sourceSize,
                                KTDConvFn* fn);
