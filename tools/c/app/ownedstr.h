// OwnedStr: a heap text with the function that frees it.  Setting it frees
// the old text through its function (when both are set) and keeps a fresh
// heap copy of the new one, freed by memFreeCb; setting null only frees.
#pragma once

struct OwnedStr {
  char* text;
  void (*freeFn)(void*);
};

// False when the copy could not be allocated; the string is empty then.
bool ownedStrSet(OwnedStr* s, const char* text);
// Frees the text through its function, once, and clears the pointer.
void ownedStrFree(OwnedStr* s);
// The heap free function, as a callback.
void memFreeCb(void* block);
