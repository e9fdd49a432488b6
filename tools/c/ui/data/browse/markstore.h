// Where a marking keeps its entries: an open-addressing index from record
// position to entry (linear probing, deletion by shifting back, so lookups
// never pass tombstones) and a pool of equal blocks carved from large
// slabs, so that marking every record of a large file costs no allocation
// per record.  Nothing here throws: a failed allocation answers false or
// null.
//
// find (position) -> the entry or null; insert (position, entry) -> false
// when memory runs out (the position must not be there); erase (position);
// size; clear empties the index; reserve (count) makes room beforehand.
// allocate (bytes) -> a block, from the pool when it has blocks of that
// size (the first size asked sets it), else from the heap; release
// (block, bytes) gives it back.  rewind, once no block is in use, makes
// every slab's room free again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct BrowseMarkEntry;

class BrowseMarkStore {
 public:
  BrowseMarkEntry* find(uint32_t position) const;
  bool insert(uint32_t position, BrowseMarkEntry* entry);
  void erase(uint32_t position);
  std::size_t size() const { return used_; }
  void clear();
  bool reserve(std::size_t count);

  void* allocate(std::size_t bytes);
  void release(void* block, std::size_t bytes);
  void rewind();

 private:
  struct Slot {
    uint32_t position;  // 0: free
    BrowseMarkEntry* entry;
  };
  std::size_t home(uint32_t position) const;
  bool grow(std::size_t capacity);

  std::vector<Slot> slots_;
  std::size_t used_ = 0;

  struct FreeBlock {
    FreeBlock* next;
  };
  std::size_t blockSize_ = 0;
  FreeBlock* free_ = nullptr;
  std::vector<std::unique_ptr<uint8_t[]>> slabs_;
  std::size_t slab_ = 0;      // the slab blocks are carved from
  std::size_t slabUsed_ = 0;  // bytes of it carved
};
