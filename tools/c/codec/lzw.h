// The LZW coder of record variable parts: fixed 9-bit codes, most
// significant bit first, a 512-entry string table.  Codes 0 to 255 are
// single bytes, 256 clears the table, 257 ends the stream, 258 to 511 are
// assigned in order; the compressor clears the table once 511 is used.
//
// Packed buffers carry a marker byte: 255 (any non-zero value when reading)
// for a code stream, 0 for data stored unchanged.  The format is stored in
// record files, so every bit is fixed.  No allocation is made.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int lzwClearCode = 256;
constexpr int lzwEndCode = 257;
constexpr int lzwFirstCode = 258;
constexpr int lzwTableSize = 512;
constexpr uint8_t lzwMarkerPacked = 255;
constexpr uint8_t lzwMarkerStored = 0;

struct LzwState;
// Answers the next byte (0 to 255), or -1 at the end of the input.
typedef int (*LzwReadFn)(LzwState* state);
// Takes one byte; answers -1 when it could not be stored.
typedef int (*LzwWriteFn)(LzwState* state, int byte);

struct LzwEntry {
  int32_t code;  // -1 for a free entry
  int32_t prefix;
  uint8_t byte;
};

struct LzwState {
  // The buffer callbacks' context; callers with callbacks of their own may
  // use user instead.
  const uint8_t* inPos;
  const uint8_t* inEnd;
  const uint8_t* inBase;
  size_t outCount;
  size_t outCapacity;
  uint8_t* outBase;
  void* user;

  uint32_t bitCount;
  uint32_t bitBuffer;
  int32_t nextCode;
  LzwEntry table[lzwTableSize];
  uint8_t stack[lzwTableSize];
  // Set by lzwExpand when the stream was cut short or defined codes past
  // 511; the bytes expanded before that point have been written.
  bool damaged;
};

void lzwCompress(LzwState* state, LzwReadFn read, LzwWriteFn write);
void lzwExpand(LzwState* state, LzwReadFn read, LzwWriteFn write);

// Packs n bytes behind a marker.  The output must hold n + 1 bytes: the
// code stream is kept only when it is shorter than n, else the data is
// stored.  Answers the output length, or 0 when capacity is below n + 1.
size_t lzwPackBuffer(const uint8_t* in, uint8_t* out, size_t n, size_t capacity);
// Unpacks a marked buffer, writing at most capacity bytes (the rest is
// dropped); answers the count written.  damaged, when given, tells whether
// the code stream was damaged.
size_t lzwUnpackBuffer(const uint8_t* in, uint8_t* out, size_t length, size_t capacity,
                       bool* damaged = nullptr);
