// Helpers shared by the money-type tests.
#pragma once

#include <cstdint>

#include "money/fdecimal_t.h"
#include "money/int64.h"

// The code that `code` reads from the exception E that f raises, or 0 when
// f returns normally.
template <class E, class F, class Code>
int raisedCode(F&& f, Code code) {
  try {
    f();
  } catch (const E& e) {
    return code(e);
  }
  return 0;
}

template <class F>
int fdecErrorOf(F&& f) {
  return raisedCode<FDecimal_Exception>(f, [](const FDecimal_Exception& e) { return e.kind; });
}

template <class F>
int int64CodeOf(F&& f) {
  return raisedCode<int64_exception>(f, [](const int64_exception& e) { return e.code; });
}

inline FDecimal_t raw(std::int64_t v) { return FDecimal_t{v}; }
