#include "codec/lzw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes 9-bit codes most significant bit first, as the coder does, with
// the same trailing zero bits.
Bytes codeStream(const std::vector<int>& codes) {
  Bytes out;
  uint64_t bits = 0;
  int count = 0;
  for (int code : codes) {
    bits = (bits << 9) | static_cast<uint64_t>(code);
    count += 9;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits >> (count - 8)));
      count -= 8;
    }
  }
  out.push_back(static_cast<uint8_t>(bits << (8 - count)));
  return out;
}

// Splits a stream into its codes up to and including the end code.
std::vector<int> codesOf(const uint8_t* p, size_t n) {
  std::vector<int> codes;
  for (size_t bit = 0; bit + 9 <= n * 8; bit += 9) {
    int code = 0;
    for (size_t i = bit; i < bit + 9; ++i) code = (code << 1) | ((p[i / 8] >> (7 - i % 8)) & 1);
    codes.push_back(code);
    if (code == lzwEndCode) break;
  }
  return codes;
}

Bytes pack(const Bytes& in) {
  Bytes out(in.size() + 1);
  out.resize(lzwPackBuffer(in.data(), out.data(), in.size(), out.size()));
  return out;
}

Bytes unpack(const Bytes& in, size_t capacity, bool* damaged = nullptr) {
  Bytes out(capacity);
  out.resize(lzwUnpackBuffer(in.data(), out.data(), in.size(), capacity, damaged));
  return out;
}

// Text that repeats enough to pack but has too many distinct pairs to fit
// one table, so the compressor has to clear it.
Bytes mixedText(size_t n) {
  Bytes b;
  uint32_t x = 12345;
  while (b.size() < n) {
    x = x * 1103515245u + 12345u;
    b.push_back(static_cast<uint8_t>('a' + (x >> 16) % 20));
  }
  return b;
}

TEST(Lzw, CodeStreamIsBitExact) {
  // "aaa": 97, then the new string 258 ("aa"), then the end code, and the
  // three 9-bit flushes of zeros; worked out by hand.
  Bytes in = {'a', 'a', 'a'};
  Bytes out(16);
  LzwState s;
  s.inBase = s.inPos = in.data();
  s.inEnd = in.data() + in.size();
  s.outBase = out.data();
  s.outCount = 0;
  s.outCapacity = out.size();
  lzwCompress(
      &s, [](LzwState* st) { return st->inPos < st->inEnd ? int(*st->inPos++) : -1; },
      [](LzwState* st, int b) {
        st->outBase[st->outCount++] = uint8_t(b);
        return 0;
      });
  out.resize(s.outCount);
  EXPECT_EQ(out, (Bytes{0x30, 0xC0, 0xA0, 0x20, 0x00, 0x00}));
}

TEST(Lzw, PacksWhenShorterAndStoresOtherwise) {
  struct Case {
    const char* name;
    Bytes data;
    uint8_t marker;
  };
  Bytes distinct;
  for (int i = 0; i < 10; ++i) distinct.push_back(static_cast<uint8_t>(i * 7));
  std::vector<Case> cases = {
      {"600 zeros", Bytes(600, 0), lzwMarkerPacked},
      {"600 equal bytes", Bytes(600, 0xAB), lzwMarkerPacked},
      {"ten distinct bytes", distinct, lzwMarkerStored},
      {"empty", Bytes(), lzwMarkerStored},
      {"one byte", Bytes(1, 0xFF), lzwMarkerStored},
      {"table filled twice", mixedText(20000), lzwMarkerPacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = pack(c.data);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(packed[0], c.marker);
    if (c.marker == lzwMarkerStored)
      EXPECT_EQ(packed.size(), c.data.size() + 1);
    else
      EXPECT_LT(packed.size(), c.data.size());
    bool damaged = true;
    EXPECT_EQ(unpack(packed, c.data.size() + 10, &damaged), c.data);
    EXPECT_FALSE(damaged);
  }
  EXPECT_LT(pack(Bytes(600, 0)).size(), 60u);
}

TEST(Lzw, LongInputClearsTheTableAndRestarts) {
  Bytes data = mixedText(20000);
  Bytes packed = pack(data);
  std::vector<int> codes = codesOf(packed.data() + 1, packed.size() - 1);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), lzwEndCode);
  // Each table generation holds 254 strings: 254 codes, then the clear.
  ASSERT_GT(codes.size(), 255u);
  EXPECT_EQ(codes[254], lzwClearCode);
  for (size_t i = 0; i < 254; ++i) EXPECT_NE(codes[i], lzwClearCode);
}

TEST(Lzw, UnpackStopsAtTheCapacity) {
  for (const Bytes& data : {Bytes(600, 7), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}) {
    Bytes packed = pack(data);
    Bytes out = unpack(packed, 5);
    EXPECT_EQ(out, Bytes(data.begin(), data.begin() + 5));
  }
  EXPECT_TRUE(unpack(Bytes(), 5).empty());
}

TEST(Lzw, PackRefusesAnOutputTooSmallForTheStoredForm) {
  Bytes in(10, 1), out(10);
  EXPECT_EQ(lzwPackBuffer(in.data(), out.data(), in.size(), out.size()), 0u);
}

TEST(Lzw, DamagedStreamsStopWithWhatWasExpanded) {
  // 300 codes each defining a new string and no clear: the table would be
  // overrun at code 512.
  std::vector<int> overrun = {'x'};
  for (int i = 0; i < 300; ++i) overrun.push_back('x');
  overrun.push_back(lzwEndCode);
  struct Case {
    const char* name;
    std::vector<int> codes;
    size_t expanded;
  };
  std::vector<Case> cases = {
      {"codes past 511", overrun, 256},
      {"no end code", {'a', 'b', 'c'}, 3},
      {"starts with an assigned code", {300, 'a', lzwEndCode}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = codeStream(c.codes);
    stream.insert(stream.begin(), lzwMarkerPacked);
    bool damaged = false;
    Bytes out = unpack(stream, 1000, &damaged);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(out.size(), c.expanded);
  }
}

TEST(Lzw, AnyNonZeroMarkerMeansPacked) {
  Bytes packed = pack(Bytes(600, 0));
  packed[0] = 1;
  EXPECT_EQ(unpack(packed, 600), Bytes(600, 0));
}

}  // namespace
