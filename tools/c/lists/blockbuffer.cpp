/*
 * Stores a byte stream in a ring of fixed-size blocks and moves through it with one position
 * shared by reads and writes. Both turn that position into a block and an offset by walking from
 * the first block, then go on block by block and advance the position by what they copied. Saving
 * and sizing walk the whole ring and ignore the position. blkBufInit has to run before the rest.
 */
#include "lists/blockbuffer.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Block {
  // Has to stay first: blkBufInit gives the ring link offset 0, so a Block's address is also its
  // link's.
  RingLink link;
  int32_t capacity;
  int32_t used;
  unsigned char data[kBlkBufBlockSize];
};

Block* next(BlockBuffer* store, Block* b) {
  return static_cast<Block*>(ringNext(&store->blocks, b));
}

// The block holding the position and the offset in it; no block when the
// position lies at the end of the last full block.
Block* place(BlockBuffer* store, int32_t& offset) {
  // Position 700 gives offset 188 in the second block; position 512 with one full block gives
  // offset 0 and no block.
  offset = store->position;
  auto* b = static_cast<Block*>(ringFirst(&store->blocks));
  while (b && offset >= kBlkBufBlockSize) {
    offset -= kBlkBufBlockSize;
    b = next(store, b);
  }
  return b;
}

int freeBlock(void* b) {
  delete static_cast<Block*>(b);
  return 0;
}

}  // namespace

void blkBufInit(BlockBuffer* store) {
  ringInit(&store->blocks, 0, 0);
  store->position = 0;
}

int32_t blkBufWrite(BlockBuffer* store, const void* bytes, int32_t n) {
  auto* src = static_cast<const unsigned char*>(bytes);
  int32_t offset;
  Block* b = place(store, offset);
  int32_t left = n;
  while (left > 0) {
    // Writing 30 bytes at position 500 of a 500-byte store puts 12 in the first block and 18 in a
    // new one.
    if (!b) {
      b = new (std::nothrow) Block;
      if (!b) return -1;
      b->capacity = kBlkBufBlockSize;
      b->used = 0;
      ringAppend(&store->blocks, b);
      offset = 0;
    }
    int32_t k = b->capacity - offset < left ? b->capacity - offset : left;
    std::memcpy(b->data + offset, src, static_cast<size_t>(k));
    store->position += k;
    offset += k;
    src += k;
    left -= k;
    // Overwriting must not shrink a block: 50 bytes at offset 100 leave a used count of 300 alone.
    if (b->used < offset) b->used = offset;
    b = next(store, b);
    offset = 0;
  }
  return n;
}

int32_t blkBufRead(BlockBuffer* store, void* out, int32_t n) {
  auto* dst = static_cast<unsigned char*>(out);
  int32_t offset;
  Block* b = place(store, offset);
  int32_t got = 0;
  while (b && got < n) {
    int32_t avail = b->used - offset;
    int32_t k = avail < n - got ? avail : n - got;
    if (k > 0) {
      std::memcpy(dst + got, b->data + offset, static_cast<size_t>(k));
      got += k;
      store->position += k;
    }
    b = next(store, b);
    offset = 0;
  }
  return got;
}

int blkBufSave(BlockBuffer* store, int fd) {
  for (auto* b = static_cast<Block*>(ringFirst(&store->blocks)); b; b = next(store, b)) {
    const unsigned char* p = b->data;
    size_t left = static_cast<size_t>(b->used);
    // write may take fewer bytes than asked, so the loop resumes behind those taken.
    while (left) {
      ssize_t w = ::write(fd, p, left);
      if (w <= 0) return kBlkBufWriteFailed;
      p += w;
      left -= static_cast<size_t>(w);
    }
  }
  return 0;
}

int32_t blkBufSize(BlockBuffer* store) {
  int32_t size = 0;
  for (auto* b = static_cast<Block*>(ringFirst(&store->blocks)); b; b = next(store, b))
    size += b->used;
  return size;
}

int blkBufSeek(BlockBuffer* store, int32_t position) {
  if (position < 0 || position > blkBufSize(store)) return kBlkBufBeyondEnd;
  store->position = position;
  return 0;
}

int blkBufTell(BlockBuffer* store, int32_t* position) {
  *position = store->position;
  return 0;
}

void blkBufFree(BlockBuffer* store) { ringClear(&store->blocks, freeBlock); }
