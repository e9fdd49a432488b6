/*
 * Copies texts to the heap and frees them through the function stored beside them.
 */
#include "app/ownedstr.h"

#include <cstdlib>
#include <cstring>

void memFreeCb(void* block) { std::free(block); }

void ownedStrFree(OwnedStr* s) {
  if (s->text && s->freeFn) {
    s->freeFn(s->text);
    s->text = nullptr;
  }
}

// The old text is freed before the copy is made, so text must not point into it.
bool ownedStrSet(OwnedStr* s, const char* text) {
  ownedStrFree(s);
  s->text = nullptr;
  if (!text) return true;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (!copy) return false;
  std::memcpy(copy, text, n);
  s->text = copy;
  s->freeFn = memFreeCb;
  return true;
}
