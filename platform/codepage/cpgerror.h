// The last error of the code-page layer, per thread: 122 when an output
// buffer is too small, 87 for a bad argument.  It is kept in errno, the one
// per-thread error word that every library of the process shares, so that a
// failure inside cpmapper's conversion functions is seen by the runtime that
// called them (each library has its own copy of this layer).  Read it right
// after the failing call; a success leaves it as it was.
#pragma once

#include <cstdint>

inline constexpr uint32_t CPG_ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t CPG_ERROR_INSUFFICIENT_BUFFER = 122;

uint32_t cpgLastError();
void cpgSetLastError(uint32_t code);
