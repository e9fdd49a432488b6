// The guard around each export: an exception that would leave an extern
// "C" function ends a C caller's process, so every export runs its forward
// to the record-access library under one catch-all and answers its failure
// value (isamgate.h) instead.
//
// The exports include the record-access API in isamgate's form (namespace
// btapi) and the public header, whose records are then the library's own.
#pragma once

#include <type_traits>

#include "btrv/core/btapi.h"
#define ISAMGATE_OWN_RECORDS
#include "isamgate.h"

template <class F>
std::invoke_result_t<F&> guarded(std::invoke_result_t<F&> failure, F&& forward) noexcept {
  try {
    return forward();
  } catch (...) {
    return failure;
  }
}

template <class F>
void guardedVoid(F&& forward) noexcept {
  try {
    forward();
  } catch (...) {
  }
}
