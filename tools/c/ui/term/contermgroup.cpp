#include "ui/term/conterm.h"

namespace {

// The entries take and answer machine words, as the extension modules call
// them; the casts below only put them into the table.
intptr_t answerZero() { return 0; }
void nothing() {}

template <typename Fn>
ConApiEntry entry(Fn fn) {
  return reinterpret_cast<ConApiEntry>(fn);
}

}  // namespace

void conTermFillGroup(ConApiEntry* table) {
  const ConApiEntry group[kTermGroupSlots] = {
      entry(answerZero),
      entry(nothing),
      entry(conTermAllocRequest),
      entry(conTermFreeRequest),
      entry(conTermCall),
      entry(nothing),
      entry(nothing),
      entry(answerZero),
      entry(nothing),
  };
  for (int i = 0; i < kTermGroupSlots; ++i) table[kTermGroupFirstSlot + i] = group[i];
}
