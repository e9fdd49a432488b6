/*
 * Holds one borrowed pointer; the setter's answer lets callers restore it.
 */
#include "ui/help/uicontext.h"

#include <utility>

namespace {

void* current = nullptr;

}  // namespace

void* uiGetContext() { return current; }

void* uiSetContext(void* context) { return std::exchange(current, context); }
