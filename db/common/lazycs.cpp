/*
 * Keeps a recursive mutex built by placement new in the object's own bytes. enter builds it when
 * the flag is zero, and destroy clears the flag, so a later enter builds a new one.
 */
#include <new>

#include "dbcommon.h"

namespace {

std::recursive_mutex& lockOf(LazyCriticalSection* cs) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(cs->store));
}

}  // namespace

void LazyCriticalSection::init() {
  new (store) std::recursive_mutex;
  initialised = 1;
}

LazyCriticalSection* LazyCriticalSection::initSelf() {
  init();
  return this;
}

void LazyCriticalSection::enter() {
  if (!initialised) init();
  lockOf(this).lock();
}

void LazyCriticalSection::leave() { lockOf(this).unlock(); }

void LazyCriticalSection::destroy() {
  if (!initialised) return;
  initialised = 0;
  lockOf(this).~recursive_mutex();
}
