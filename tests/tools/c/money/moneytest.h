// Helpers shared by the money-type tests.
#pragma once

#include <cstdint>

#include "money/fdecimal_t.h"

// The FDecimal error kind that f raises, or 0 when it returns normally.
template <class F>
int fdecErrorOf(F&& f) {
  try {
    f();
  } catch (const FDecimal_Exception& e) {
    return e.kind;
  }
  return 0;
}

inline FDecimal_t raw(std::int64_t v) { return FDecimal_t{v}; }
