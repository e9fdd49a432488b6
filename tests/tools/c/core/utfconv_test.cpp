/*
 * Checks the converters between UTF-8, UTF-16 and UTF-32 and the UTF-8 legality tests. The tables
 * run through one helper, which calls a converter with moving source and target pointers and turns
 * the distances they moved into counts. This shows both the result code and where a conversion
 * stopped, which a caller needs to resume or report. Strict and lenient modes differ mainly in how
 * they treat surrogate values, and a final round trip takes its UTF-8 bytes from iconv as an
 * independent reference.
 */
#include "core/utfconv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<char16_t>;
using Points = std::vector<uint32_t>;

// Runs one converter over a whole source into a target of the given room and
// reports the result, what was written and how far the source got.
template <typename Out>
struct Run {
  UtfResult result;
  std::vector<Out> out;
  // Counted in source units, not characters; where a UTF-8 or UTF-16 table case stops early, it is
  // the index at which the unconverted sequence begins.
  size_t consumed;
};

template <typename Out, typename In, typename Fn>
Run<Out> run(Fn fn, const std::vector<In>& in, size_t room, int flags) {
  // The converter is told only of room elements; the spare one lies past the limit it receives.
  std::vector<Out> out(room + 1);
  const In* s = in.data();
  Out* t = out.data();
  // Both pointers go in by address and the converter advances them, so the subtractions below give
  // the units written and read.
  UtfResult r = fn(&s, in.data() + in.size(), &t, out.data() + room, flags);
  out.resize(static_cast<size_t>(t - out.data()));
  return {r, out, static_cast<size_t>(s - in.data())};
}

TEST(Utf8ToUtf16, Table) {
  // A sequence is converted whole or not at all: F0 9F 98 80 needs two units, so with room for one
  // nothing is written and the source stays at 0. A sequence cut off by the end of input, such as
  // E2 82, is exhausted and not illegal, so more bytes could complete it. Lenient mode still
  // refuses encoded surrogates and five-byte forms in UTF-8.
  struct Case {
    Bytes in;
    size_t room;
    int flags;
    UtfResult result;
    Units out;
    size_t consumed;
  } cases[] = {
      {{0xC3, 0xA9}, 4, utfStrict, utfOk, {0x00E9}, 2},
      {{0xC0, 0x80}, 4, utfStrict, utfSourceIllegal, {}, 0},
      {{0xF0, 0x9F, 0x98, 0x80}, 1, utfStrict, utfTargetExhausted, {}, 0},
      {{0xF0, 0x9F, 0x98, 0x80}, 2, utfStrict, utfOk, {0xD83D, 0xDE00}, 4},
      {{'a', 0xE2, 0x82}, 4, utfStrict, utfSourceExhausted, {'a'}, 1},
      {{'a', 0xED, 0xA0, 0x80}, 4, utfLenient, utfSourceIllegal, {'a'}, 1},  // CESU surrogate
      {{'a', 0xF8, 0x88, 0x80, 0x80, 0x80}, 4, utfLenient, utfSourceIllegal, {'a'}, 1},
      {{'a', 'b', 'c'}, 2, utfStrict, utfTargetExhausted, {'a', 'b'}, 2},
      {{0xE2, 0x82, 0xAC, 0x80}, 4, utfStrict, utfSourceIllegal, {0x20AC}, 3},
  };
  for (const Case& c : cases) {
    auto r = run<char16_t>(utf8ToUtf16, c.in, c.room, c.flags);
    EXPECT_EQ(r.result, c.result) << c.in.size() << " room " << c.room;
    EXPECT_EQ(r.out, c.out) << c.in.size() << " room " << c.room;
    EXPECT_EQ(r.consumed, c.consumed) << c.in.size() << " room " << c.room;
  }
}

TEST(Utf16ToOthers, SurrogatesByMode) {
  // A high surrogate at the very end is exhausted in both modes because its partner may still
  // follow. Once another unit such as x follows, strict mode calls it illegal and lenient mode
  // passes the lone surrogate through as a value.
  struct Case {
    Units in;
    int flags;
    UtfResult result;
    Points out;
    size_t consumed;
  } cases[] = {
      {{'a', 0xD800}, utfStrict, utfSourceExhausted, {'a'}, 1},
      {{'a', 0xD800}, utfLenient, utfSourceExhausted, {'a'}, 1},
      {{0xD83D, 0xDE00}, utfStrict, utfOk, {0x1F600}, 2},
      {{0xDC00, 'x'}, utfStrict, utfSourceIllegal, {}, 0},
      {{0xDC00, 'x'}, utfLenient, utfOk, {0xDC00, 'x'}, 2},
      {{0xD800, 'x'}, utfStrict, utfSourceIllegal, {}, 0},
      {{0xD800, 'x'}, utfLenient, utfOk, {0xD800, 'x'}, 2},
  };
  for (const Case& c : cases) {
    auto r = run<uint32_t>(utf16ToUtf32, c.in, 8, c.flags);
    EXPECT_EQ(r.result, c.result) << int(c.in[0]) << " flags " << c.flags;
    EXPECT_EQ(r.out, c.out) << int(c.in[0]);
    EXPECT_EQ(r.consumed, c.consumed) << int(c.in[0]);
    auto r8 = run<uint8_t>(utf16ToUtf8, c.in, 16, c.flags);
    EXPECT_EQ(r8.result, c.result) << int(c.in[0]);
    EXPECT_EQ(r8.consumed, c.consumed) << int(c.in[0]);
  }
  // Lenient mode encodes the lone surrogate like any three-byte value: DC00 splits into the bits
  // 1101, 110000 and 000000, giving ED B0 80.
  auto lone = run<uint8_t>(utf16ToUtf8, Units{0xDC00}, 8, utfLenient);
  EXPECT_EQ(lone.out, (Bytes{0xED, 0xB0, 0x80}));
  // The letter takes one of the three bytes and the euro sign needs three, so the source stops
  // before it with two bytes unused.
  auto cut = run<uint8_t>(utf16ToUtf8, Units{'a', 0x20AC}, 3, utfStrict);
  EXPECT_EQ(cut.result, utfTargetExhausted);
  EXPECT_EQ(cut.consumed, 1u);
  EXPECT_EQ(cut.out, (Bytes{'a'}));
}

TEST(Utf32ToOthers, OutOfRangeAndSurrogateValues) {
  // The two targets treat a value above 10FFFF differently. UTF-16 drops it as illegal in strict
  // mode and writes FFFD in lenient mode, while UTF-8 writes the replacement EF BF BD and still
  // reports illegal in both. The conversion goes on after such a value, so the a behind it is
  // written although the result is illegal.
  struct Case {
    Points in;
    int flags;
    UtfResult r16;
    Units out16;
    UtfResult r8;
    Bytes out8;
  } cases[] = {
      {{0x110000}, utfStrict, utfSourceIllegal, {}, utfSourceIllegal, {0xEF, 0xBF, 0xBD}},
      {{0x110000}, utfLenient, utfOk, {0xFFFD}, utfSourceIllegal, {0xEF, 0xBF, 0xBD}},
      {{0x110000, 'a'},
       utfStrict,
       utfSourceIllegal,
       {'a'},
       utfSourceIllegal,
       {0xEF, 0xBF, 0xBD, 'a'}},
      {{0xD800}, utfStrict, utfSourceIllegal, {}, utfSourceIllegal, {}},
      {{0xD800}, utfLenient, utfOk, {0xFFFD}, utfOk, {0xEF, 0xBF, 0xBD}},
      {{0x1F600}, utfStrict, utfOk, {0xD83D, 0xDE00}, utfOk, {0xF0, 0x9F, 0x98, 0x80}},
  };
  for (const Case& c : cases) {
    auto r = run<char16_t>(utf32ToUtf16, c.in, 8, c.flags);
    EXPECT_EQ(r.result, c.r16) << std::hex << int(c.in[0]) << " flags " << c.flags;
    EXPECT_EQ(r.out, c.out16) << std::hex << int(c.in[0]);
    auto r8 = run<uint8_t>(utf32ToUtf8, c.in, 8, c.flags);
    EXPECT_EQ(r8.result, c.r8) << std::hex << int(c.in[0]);
    EXPECT_EQ(r8.out, c.out8) << std::hex << int(c.in[0]);
  }
  auto pair = run<char16_t>(utf32ToUtf16, Points{0x1F600}, 1, utfStrict);
  EXPECT_EQ(pair.result, utfTargetExhausted);
  EXPECT_EQ(pair.consumed, 0u);
}

TEST(Utf8ToUtf32, ValuesAndErrors) {
  auto ok = run<uint32_t>(utf8ToUtf32, Bytes{0xF4, 0x8F, 0xBF, 0xBF, 'z'}, 4, utfStrict);
  EXPECT_EQ(ok.result, utfOk);
  EXPECT_EQ(ok.out, (Points{0x10FFFF, 'z'}));
  // These bytes would decode to 110000, one past the last code point, and lenient mode does not
  // admit them either.
  auto bad = run<uint32_t>(utf8ToUtf32, Bytes{0xF4, 0x90, 0x80, 0x80}, 4, utfLenient);
  EXPECT_EQ(bad.result, utfSourceIllegal);
  EXPECT_EQ(bad.consumed, 0u);
}

// A text of every plane, encoded by iconv, goes through every converter and
// back to where it started.
TEST(UtfConverters, RoundTripsAgainstIconv) {
  std::u16string text = u"aé€Ж\u049A\U0001F600\U0010FFFD\uFFFF";
  std::string utf8;
  ASSERT_TRUE(oracle::iconvFromUtf16("UTF-8", text, &utf8));
  Bytes bytes(utf8.begin(), utf8.end());
  Units units(text.begin(), text.end());
  auto to16 = run<char16_t>(utf8ToUtf16, bytes, 64, utfStrict);
  EXPECT_EQ(to16.result, utfOk);
  EXPECT_EQ(to16.out, units);
  auto to32 = run<uint32_t>(utf8ToUtf32, bytes, 64, utfStrict);
  EXPECT_EQ(to32.result, utfOk);
  // The UTF-32 form has no outside reference; it is confirmed by matching the UTF-16 route here
  // and by encoding back to iconv's bytes below.
  EXPECT_EQ(run<uint32_t>(utf16ToUtf32, units, 64, utfStrict).out, to32.out);
  EXPECT_EQ(run<uint8_t>(utf16ToUtf8, units, 64, utfStrict).out, bytes);
  EXPECT_EQ(run<uint8_t>(utf32ToUtf8, to32.out, 64, utfStrict).out, bytes);
  EXPECT_EQ(run<char16_t>(utf32ToUtf16, to32.out, 64, utfStrict).out, units);
}

TEST(Utf8Legality, SequencesAndLengths) {
  // Many pairs sit on either side of a limit. C1 BF and E0 9F 80 are overlong, since 7F fits in
  // one byte and 7C0 in two; ED A0 80 would be the surrogate D800, one past the legal ED 9F BF.
  struct Case {
    Bytes b;
    bool legal;
  } cases[] = {
      {{'a'}, true},
      {{0x7F}, true},
      {{0x80}, false},
      {{0xC1, 0xBF}, false},
      {{0xC2, 0x80}, true},
      {{0xC3}, false},  // a lead byte alone is no sequence
      {{0xE0, 0x9F, 0x80}, false},
      {{0xE0, 0xA0, 0x80}, true},
      {{0xED, 0x9F, 0xBF}, true},
      {{0xED, 0xA0, 0x80}, false},
      {{0xF0, 0x8F, 0x80, 0x80}, false},
      {{0xF0, 0x90, 0x80, 0x80}, true},
      {{0xF4, 0x8F, 0xBF, 0xBF}, true},
      {{0xF4, 0x90, 0x80, 0x80}, false},
      {{0xF5, 0x80, 0x80, 0x80}, false},
      {{0xE2, 0x28, 0xA1}, false},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8IsLegal(c.b.data(), c.b.size()), c.legal) << std::hex << int(c.b[0]);
    EXPECT_EQ(utf8IsLegalSequence(c.b.data(), c.b.data() + c.b.size()), c.legal)
        << std::hex << int(c.b[0]);
  }
  // The lead byte E2 asks for three bytes but the end comes after two, so the answer must be
  // false.
  Bytes cut = {0xE2, 0x82};
  EXPECT_FALSE(utf8IsLegalSequence(cut.data(), cut.data() + 2));
  // The length comes from the lead byte alone and says nothing of legality: the continuation byte
  // BF gives 1, and F8 and FC give 5 and 6 although such forms are refused above.
  struct Lead {
    uint8_t b;
    int n;
  } leads[] = {{0x00, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
               {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFF, 6}};
  for (const Lead& l : leads) EXPECT_EQ(utf8SequenceLength(l.b), l.n) << int(l.b);
}

}  // namespace
