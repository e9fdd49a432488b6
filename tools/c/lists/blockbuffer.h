// BlockBuffer: a growable byte store of 512-byte blocks chained in a
// RingList, with one read/write position.  What is stored never moves; all
// blocks but the last are full.  A store belongs to one thread at a time.
//
// Results: 0 success, 11 a position beyond the end, 14 a failed write to a
// file; blkBufWrite answers -1 when a block cannot be allocated (the bytes
// before it stay written and the position moves over them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lists/ringlist.h"

inline constexpr int32_t kBlkBufBlockSize = 512;
inline constexpr int kBlkBufBeyondEnd = 11;
inline constexpr int kBlkBufWriteFailed = 14;

struct BlockBuffer {
  RingList blocks;
  int32_t position;
};

void blkBufInit(BlockBuffer* store);
int32_t blkBufWrite(BlockBuffer* store, const void* bytes, int32_t n);
int32_t blkBufRead(BlockBuffer* store, void* out, int32_t n);
int blkBufSave(BlockBuffer* store, int fd);
int32_t blkBufSize(BlockBuffer* store);
int blkBufSeek(BlockBuffer* store, int32_t position);
int blkBufTell(BlockBuffer* store, int32_t* position);
// Frees every block; the position stays where it was.
void blkBufFree(BlockBuffer* store);
