// The code stream: the compressor and the expander.
#include "codec/lzw.h"

namespace {

void resetTable(LzwState* s) {
  s->nextCode = lzwFirstCode;
  for (LzwEntry& e : s->table) e.code = -1;
}

void flushBits(LzwState* s, LzwWriteFn write) {
  while (s->bitCount >= 8) {
    write(s, static_cast<int>(s->bitBuffer >> 24));
    s->bitBuffer <<= 8;
    s->bitCount -= 8;
  }
}

void putCode(LzwState* s, LzwWriteFn write, int code) {
  s->bitBuffer |= static_cast<uint32_t>(code) << (23 - s->bitCount);
  s->bitCount += 9;
  flushBits(s, write);
}

// The slot of (prefix, byte): either the entry that holds that string or
// the free entry where it belongs.  The table never holds more than 254
// strings, so a free entry is always found.
LzwEntry* findEntry(LzwState* s, int prefix, int byte) {
  int i = prefix ^ (byte * 2);
  for (;;) {
    LzwEntry& e = s->table[i];
    if (e.code == -1 || (e.prefix == prefix && e.byte == byte)) return &e;
    i = (i + 1) % lzwTableSize;
  }
}

// The next 9-bit code; lzwEndCode, with the damage flag, when the input
// ends before a whole code.
int getCode(LzwState* s, LzwReadFn read, bool* inputEnded) {
  while (s->bitCount <= 24 && !*inputEnded) {
    int byte = read(s);
    if (byte < 0) {
      *inputEnded = true;
      break;
    }
    s->bitBuffer |= static_cast<uint32_t>(byte & 0xFF) << (24 - s->bitCount);
    s->bitCount += 8;
  }
  if (s->bitCount < 9) {
    s->damaged = true;
    return lzwEndCode;
  }
  int code = static_cast<int>(s->bitBuffer >> 23);
  s->bitBuffer <<= 9;
  s->bitCount -= 9;
  return code;
}

}  // namespace

void lzwCompress(LzwState* s, LzwReadFn read, LzwWriteFn write) {
  s->bitCount = 0;
  s->bitBuffer = 0;
  resetTable(s);
  int p = read(s);
  // An empty input is a stream holding only the end code.
  if (p >= 0) {
    for (int c = read(s); c >= 0; c = read(s)) {
      LzwEntry* e = findEntry(s, p, c);
      if (e->code != -1) {
        p = e->code;
        continue;
      }
      e->code = s->nextCode++;
      e->prefix = p;
      e->byte = static_cast<uint8_t>(c);
      putCode(s, write, p);
      if (s->nextCode > lzwTableSize - 1) {
        putCode(s, write, lzwClearCode);
        resetTable(s);
      }
      p = c;
    }
    putCode(s, write, p);
  }
  putCode(s, write, lzwEndCode);
  for (int i = 0; i < 3; ++i) {
    s->bitCount += 9;
    flushBits(s, write);
  }
}

void lzwExpand(LzwState* s, LzwReadFn read, LzwWriteFn write) {
  s->bitCount = 0;
  s->bitBuffer = 0;
  s->damaged = false;
  bool inputEnded = false;
  for (;;) {
    s->nextCode = lzwFirstCode;
    int prev = getCode(s, read, &inputEnded);
    if (prev == lzwEndCode) return;
    if (prev == lzwClearCode) continue;
    if (prev > lzwEndCode) {
      s->damaged = true;
      return;
    }
    write(s, prev);
    int prevFirst = prev;
    for (;;) {
      int d = getCode(s, read, &inputEnded);
      if (d == lzwEndCode) return;
      if (d == lzwClearCode) break;
      int sp = 0;
      int x = d;
      if (d >= s->nextCode) {
        s->stack[sp++] = static_cast<uint8_t>(prevFirst);
        x = prev;
      }
      while (x >= lzwClearCode) {
        s->stack[sp++] = s->table[x].byte;
        x = s->table[x].prefix;
      }
      s->stack[sp++] = static_cast<uint8_t>(x);
      while (sp > 0) write(s, s->stack[--sp]);
      if (s->nextCode >= lzwTableSize) {
        s->damaged = true;
        return;
      }
      LzwEntry& e = s->table[s->nextCode++];
      e.prefix = prev;
      e.byte = static_cast<uint8_t>(x);
      prev = d;
      prevFirst = x;
    }
  }
}
