/*
 * Adds and subtracts Numeric96_t values in place and orders list items by the text they point to.
 */
#include "ui/data/filter/filterhelpers.h"

#include <cstring>

#include "core/cpcase.h"

namespace {

// The text pointer lies one pointer size into the item; memcpy reads it without assuming
// alignment.
const char* itemText(const void* item) {
  if (!item) return nullptr;
  const char* text;
  std::memcpy(&text, static_cast<const char*>(item) + sizeof(void*), sizeof text);
  return text;
}

}  // namespace

Numeric96_t* numericAddAssign(Numeric96_t* target, const Numeric96_t* operand) {
  numericAdd(target, target, operand);
  return target;
}

Numeric96_t* numericSubAssign(Numeric96_t* target, const Numeric96_t* operand) {
  numericSub(target, target, operand);
  return target;
}

int cmpNamedItems(const void* a, const void* b) {
  const char* x = itemText(a);
  const char* y = itemText(b);
  // Items without text sort first, and two of them compare equal.
  if (!x || !y) return (x ? 1 : 0) - (y ? 1 : 0);
  return cpStrICmpDef(x, y);
}
