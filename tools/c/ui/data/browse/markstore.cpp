/*
 * Marked records are looked up by position in a hash table, while the memory for entries comes
 * from a separate pool. The two share no state, so erasing a position or clearing the index does
 * not give the entry's block back. An insert makes room first and then probes from the position's
 * home slot. The pool serves a block from its free list if it can, then from the current slab,
 * then from a later or new one.
 */
#include "ui/data/browse/markstore.h"

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kFirstCapacity = 64;
constexpr std::size_t kSlabBytes = 256 * 1024;
constexpr std::size_t kAlign = alignof(std::max_align_t);

std::size_t rounded(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

}  // namespace

std::size_t BrowseMarkStore::home(uint32_t position) const {
  // Fibonacci hashing spreads the consecutive positions of a file.
  return static_cast<std::size_t>((position * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

BrowseMarkEntry* BrowseMarkStore::find(uint32_t position) const {
  if (slots_.empty() || position == 0) return nullptr;
  for (std::size_t i = home(position);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].position == position) return slots_[i].entry;
    if (slots_[i].position == 0) return nullptr;
  }
}

bool BrowseMarkStore::grow(std::size_t capacity) {
  std::vector<Slot> old;
  try {
    // The old table is swapped out first, so a failed assign can be undone with no entry lost.
    old.swap(slots_);
    slots_.assign(capacity, Slot{0, nullptr});
  } catch (const std::bad_alloc&) {
    slots_.swap(old);
    return false;
  }
  for (const Slot& s : old) {
    if (s.position == 0) continue;
    std::size_t i = home(s.position);
    while (slots_[i].position != 0) i = (i + 1) & (capacity - 1);
    slots_[i] = s;
  }
  return true;
}

// Capacity stays a power of two, which the masks need, and at most half full, so that every probe
// loop meets a free slot: a 33rd entry turns 64 slots into 128.
bool BrowseMarkStore::reserve(std::size_t count) {
  std::size_t capacity = slots_.empty() ? kFirstCapacity : slots_.size();
  while (capacity / 2 < count) capacity *= 2;
  return capacity == slots_.size() || grow(capacity);
}

bool BrowseMarkStore::insert(uint32_t position, BrowseMarkEntry* entry) {
  if (position == 0 || !reserve(used_ + 1)) return false;
  std::size_t i = home(position);
  while (slots_[i].position != 0) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = Slot{position, entry};
  ++used_;
  return true;
}

void BrowseMarkStore::erase(uint32_t position) {
  if (slots_.empty() || position == 0) return;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(position);
  while (slots_[i].position != position) {
    if (slots_[i].position == 0) return;
    i = (i + 1) & mask;
  }
  // Later slots of the run move back into the hole when their home allows.
  for (std::size_t j = (i + 1) & mask; slots_[j].position != 0; j = (j + 1) & mask) {
    const std::size_t h = home(slots_[j].position);
    // The range from i to j is circular. With 64 slots, hole 63 and j 0, an entry with home 63
    // moves into the hole, while one with home 0 stays, since its lookup would start past the
    // hole.
    const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
    if (between) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = Slot{0, nullptr};
  --used_;
}

void BrowseMarkStore::clear() {
  for (Slot& s : slots_) s = Slot{0, nullptr};
  used_ = 0;
}

void* BrowseMarkStore::allocate(std::size_t bytes) {
  bytes = rounded(bytes);
  if (blockSize_ == 0) blockSize_ = bytes;
  if (bytes != blockSize_) return std::malloc(bytes);
  if (free_) {
    FreeBlock* block = free_;
    free_ = block->next;
    return block;
  }
  // A whole number of blocks: 5461 blocks of 48 bytes make 262128 bytes.
  const std::size_t slabBytes =
      kSlabBytes > blockSize_ ? kSlabBytes / blockSize_ * blockSize_ : blockSize_;
  // After a rewind the next slab may already exist and is then reused.
  if (slab_ < slabs_.size() && slabUsed_ + blockSize_ > slabBytes) {
    ++slab_;
    slabUsed_ = 0;
  }
  if (slab_ >= slabs_.size()) {
    uint8_t* slab = new (std::nothrow) uint8_t[slabBytes];
    if (!slab) return nullptr;
    try {
      slabs_.emplace_back(slab);
    } catch (const std::bad_alloc&) {
      delete[] slab;
      return nullptr;
    }
    slab_ = slabs_.size() - 1;
    slabUsed_ = 0;
  }
  void* block = slabs_[slab_].get() + slabUsed_;
  slabUsed_ += blockSize_;
  return block;
}

void BrowseMarkStore::release(void* block, std::size_t bytes) {
  if (!block) return;
  // The size must be the one given to allocate, as it alone tells a pool block from a heap block.
  if (rounded(bytes) != blockSize_) {
    std::free(block);
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_;
  free_ = freed;
}

void BrowseMarkStore::rewind() {
  free_ = nullptr;
  slab_ = 0;
  slabUsed_ = 0;
}
