// The numeric bridge's helpers for the record-access library.
#include "numeric/ktlnum.h"

#include "numeric/btrdecimal.h"

void ktlNumFromInt(int32_t value, Numeric96_t* out) { numericFromInt(out, value); }

void ktlNumToBtrDecimal4(void* field, const Numeric96_t* value) {
  numericToBtrDecimal(static_cast<BtrDecimal*>(field), value, 4);
}
