// Helpers shared by the FDecimal_t routines: raising their errors and storing
// a wide intermediate that must fit the 64-bit value.
#pragma once

#include <cstdint>

#include "money/fdecimal_t.h"

[[noreturn]] inline void fdecRaise(int kind) { fdecThrow(FDecimal_Exception(kind)); }

// The wide value as a raw amount; kind 1 when it leaves the 64-bit range.
inline FDecimal_t fdecFitWide(__int128 wide) {
  if (wide < INT64_MIN || wide > INT64_MAX) fdecRaise(fdecErrOverflow);
  return {static_cast<std::int64_t>(wide)};
}
