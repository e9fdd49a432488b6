// Packing and unpacking whole buffers behind a marker byte.
#include <cstring>

#include "codec/lzw.h"

namespace {

// Bytes are read unsigned, so a 255 in the data stays 255 and is not mistaken for the -1 that
// marks the end.
int readBuffer(LzwState* s) { return s->inPos < s->inEnd ? *s->inPos++ : -1; }

int writeBuffer(LzwState* s, int byte) {
  // The coder ignores this answer and goes on writing; outCount then stays at the capacity, which
  // cuts the output there.
  if (s->outCount >= s->outCapacity) return -1;
  s->outBase[s->outCount++] = static_cast<uint8_t>(byte);
  return 0;
}

void setInput(LzwState* s, const uint8_t* in, size_t n) {
  s->inBase = in;
  s->inPos = in;
  s->inEnd = in + n;
}

}  // namespace

size_t lzwPackBuffer(const uint8_t* in, uint8_t* out, size_t n, size_t capacity) {
  if (capacity < n + 1) return 0;
  LzwState s;
  setInput(&s, in, n);
  // Writing stops at n bytes: a stream that long is not kept anyway.
  s.outBase = out + 1;
  s.outCount = 0;
  s.outCapacity = n;
  lzwCompress(&s, readBuffer, writeBuffer);
  // A stream cut at the limit has outCount equal to n and fails this test. With n = 10, a stream
  // of 8 bytes is kept and gives 9 with its marker; one of 9 bytes is dropped and the data is
  // stored in 11.
  if (s.outCount + 1 < n) {
    out[0] = lzwMarkerPacked;
    return s.outCount + 1;
  }
  out[0] = lzwMarkerStored;
  if (n > 0) std::memcpy(out + 1, in, n);
  return n + 1;
}

size_t lzwUnpackBuffer(const uint8_t* in, uint8_t* out, size_t length, size_t capacity,
                       bool* damaged) {
  if (damaged) *damaged = false;
  if (length == 0) return 0;
  if (in[0] == lzwMarkerStored) {
    size_t count = length - 1 < capacity ? length - 1 : capacity;
    if (count > 0) std::memcpy(out, in + 1, count);
    return count;
  }
  LzwState s;
  setInput(&s, in + 1, length - 1);
  s.outBase = out;
  s.outCount = 0;
  s.outCapacity = capacity;
  lzwExpand(&s, readBuffer, writeBuffer);
  if (damaged) *damaged = s.damaged;
  return s.outCount;
}
