// The compiler's arena: records cut from large zeroed blocks and freed all
// at once.  Requests round up to the strictest alignment of the platform
// (16 bytes), so records holding pointers and 64-bit words are aligned.
#include <cstddef>
#include <cstdlib>

#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kDefaultBlock = 4096;

// A block: its link and free count, then the room, whose free part is its
// start: records are cut from the end of the free part.
struct alignas(kAlign) ArenaBlock {
  ArenaBlock* next;
  size_t free;
};
static_assert(sizeof(ArenaBlock) % kAlign == 0, "the room starts aligned");

size_t roundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

unsigned char* room(ArenaBlock* b) { return reinterpret_cast<unsigned char*>(b + 1); }

}  // namespace

void* ktlArenaAlloc(ScriptThreadState* st, size_t n) {
  if (!st) return nullptr;
  if (n == 0) n = 1;
  if (n > SIZE_MAX / 2) return nullptr;
  n = roundUp(n);
  auto*& first = reinterpret_cast<ArenaBlock*&>(st->arena);
  ArenaBlock* last = nullptr;
  for (ArenaBlock* b = first; b; last = b, b = b->next)
    if (b->free >= n) {
      b->free -= n;
      return room(b) + b->free;
    }
  const size_t configured = st->arenaBlockSize > 0 ? size_t(st->arenaBlockSize) : kDefaultBlock;
  const size_t size = n > roundUp(configured) ? n : roundUp(configured);
  auto* b = static_cast<ArenaBlock*>(std::calloc(1, sizeof(ArenaBlock) + size));
  if (!b) return nullptr;
  b->free = size - n;
  // New blocks go last, so the first blocks fill up first.
  if (last)
    last->next = b;
  else
    first = b;
  return room(b) + b->free;
}

void ktlArenaDrop(ScriptThreadState* st) {
  if (!st) return;
  for (auto* b = static_cast<ArenaBlock*>(st->arena); b;) {
    ArenaBlock* next = b->next;
    std::free(b);
    b = next;
  }
  st->arena = nullptr;
}
