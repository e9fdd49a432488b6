/*
 * Passes walk phases to one replaceable handler, held in a function-local static and null until
 * set.
 */
#include "ui/term/uiwalkhook.h"

namespace {

UiWalkFn& installed() {
  static UiWalkFn hook = nullptr;
  return hook;
}

}  // namespace

int uiWalkHook(int phase) { return installed() ? installed()(phase) : -1; }

UiWalkFn uiWalkSetHook(UiWalkFn hook) {
  const UiWalkFn before = installed();
  installed() = hook;
  return before;
}
