// The conversion matrix: which pairs convert, and what each family writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ktdconv.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"
#include "testvalues.h"

namespace {

// Checks the conversion table cell by cell, then the bytes and indicators its functions produce.
// One test asks the lookup for its verdict alone. The others go through run(), which builds two
// column descriptors over raw buffers, looks the function up, calls it only if found, and hands
// back verdict, target bytes and indicator. as() then reads the bytes as a number, while text and
// date cases compare them directly.
struct Result {
  KTDConvLookup lookup;
  Bytes target;
  int32_t indicator = 0;
};

// Converts a source value into a target buffer of `size` bytes that starts
// filled with 0xAA, both at odd addresses as cells of a packed row lie.
Result run(uint32_t st, const Bytes& source, uint32_t tt, int32_t size, uint32_t cp = 1251,
           int32_t sourceSize = -1) {
  // One spare byte in front shifts the data to index 1, so a conversion must not assume aligned
  // pointers.
  Bytes s(source.size() + 1), t(size_t(size) + 1, 0xAA);
  std::memcpy(s.data() + 1, source.data(), source.size());
  KTDColumnDesc sd, td;
  sd.type = st;
  sd.size = sourceSize >= 0 ? sourceSize : int32_t(source.size());
  sd.value = reinterpret_cast<intptr_t>(s.data() + 1);
  td.type = tt;
  td.size = size;
  td.value = reinterpret_cast<intptr_t>(t.data() + 1);
  KTDConvFn fn = nullptr;
  // The source size takes part in the lookup, so it must be set in sd first. If the verdict isn't
  // Found, the target stays 0xAA and the indicator 0, and a value check then fails visibly.
  Result r{ktdFindConversion(st, tt, sd.size, &fn), {}, 0};
  if (r.lookup == KTDConvLookup::Found) r.indicator = fn(sd, td, cp);
  r.target.assign(t.begin() + 1, t.end());
  return r;
}

// Copies instead of casting the pointer. The target must hold at least sizeof(T) bytes, because
// nothing here checks it.
template <typename T>
T as(const Result& r) {
  T v;
  std::memcpy(&v, r.target.data(), sizeof v);
  return v;
}

TEST(Conversion, MatrixCells) {
  struct Case {
    uint32_t source, target;
    int32_t sourceSize;
    KTDConvLookup expected;
  } cases[] = {
      {KTDLONG, KTDDOUBLE, 4, KTDConvLookup::Found},
      {KTDSHORT, KTDDECIMAL, 2, KTDConvLookup::Blank},
      {KTDUSHORT, KTDDECIMAL, 2, KTDConvLookup::Found},
      {KTDBIT, KTDNUMERIC, 1, KTDConvLookup::Blank},
      {KTDBIT, KTDDECIMAL, 1, KTDConvLookup::Blank},
      {KTDBIT, KTDLONG, 1, KTDConvLookup::Found},
      {KTDCHAR, KTDLPSTR, 1, KTDConvLookup::Found},
      {KTDBYTE, KTDLPSTR, 1, KTDConvLookup::Blank},
      {KTDLONG, KTDLPSTR, 4, KTDConvLookup::Blank},
      {KTDLPSTR, KTDLONG, 5, KTDConvLookup::Blank},
      {KTDLPSTR, KTDCHAR, 2, KTDConvLookup::Found},
      {KTDLPSTR, KTDCHAR, 3, KTDConvLookup::Blank},
      {KTDBINARY, KTDLPWSTR, 3, KTDConvLookup::Found},
      {KTDLPWSTR, KTDBINARY, 4, KTDConvLookup::Blank},
      {KTDDATE, KTDTIME, 4, KTDConvLookup::Blank},
      {KTDTIMESTAMP, KTDTIME, 8, KTDConvLookup::Found},
      {KTDDATE, KTDLPSTR, 4, KTDConvLookup::Blank},
      {KTDBLOB, KTDBLOB, 16, KTDConvLookup::Untouched},
      {0x20000000, KTDLONG, 4, KTDConvLookup::Untouched},
  };
  // Source size can decide the verdict: KTDLPSTR to KTDCHAR is Found at 2 bytes but Blank at 3.
  // Direction matters too: KTDBINARY to KTDLPWSTR is Found, the reverse Blank.
  for (auto& c : cases) {
    KTDConvFn fn = nullptr;
    EXPECT_EQ(ktdFindConversion(c.source, c.target, c.sourceSize, &fn), c.expected)
        << std::hex << c.source << " -> " << c.target;
  }
}

TEST(Conversion, NumbersAndTimes) {
  Result r = run(KTDLONG, val<int32_t>(-1), KTDCHAR, 4);
  EXPECT_EQ(r.target, (Bytes{0xFF, 0xAA, 0xAA, 0xAA})) << "one byte written, nothing else";
  EXPECT_EQ(as<uint64_t>(run(KTDLONG, val<int32_t>(-1), KTDUBIGINT, 8)), UINT64_MAX);
  // Narrowing keeps the low 16 bits and doesn't saturate.
  EXPECT_EQ(as<uint16_t>(run(KTDLONG, val<int32_t>(0x12345), KTDUSHORT, 2)), 0x2345);
  EXPECT_EQ(as<int64_t>(run(KTDBYTE, val<uint8_t>(200), KTDBIGINT, 8)), 200);
  // KTDCHAR is signed: 0xC8 is 200, read as 200 - 256 = -56. KTDBYTE above keeps 200.
  EXPECT_EQ(as<int32_t>(run(KTDCHAR, val<uint8_t>(0xC8), KTDLONG, 4)), -56);
  EXPECT_EQ(as<double>(run(KTDULONG, val<uint32_t>(4294967295u), KTDDOUBLE, 8)), 4294967295.0);
  // A plain cast of 0.1f gives about 0.100000001, so this passes only if the conversion goes by
  // the float's short decimal form.
  EXPECT_EQ(as<double>(run(KTDFLOAT, val<float>(0.1f), KTDDOUBLE, 8)), 0.1);
  EXPECT_EQ(as<double>(run(KTDFLOAT, val<float>(123.5f), KTDDOUBLE, 8)), 123.5);
  EXPECT_EQ(as<float>(run(KTDDOUBLE, val<double>(0.25), KTDFLOAT, 4)), 0.25f);
  // Doubles are cut toward zero; rounding would give -3.
  EXPECT_EQ(as<int32_t>(run(KTDDOUBLE, val<double>(-2.7), KTDLONG, 4)), -2);
  EXPECT_EQ(as<uint8_t>(run(KTDDOUBLE, val<double>(-2.7), KTDBIT, 1)), 1);
  EXPECT_EQ(as<uint8_t>(run(KTDDOUBLE, val<double>(0.0), KTDBIT, 1)), 0);
  // Any nonzero bit value counts as 1, so the 7 doesn't reach the target.
  EXPECT_EQ(as<int32_t>(run(KTDBIT, val<uint8_t>(7), KTDLONG, 4)), 1);
  EXPECT_EQ(as<double>(run(KTDBIT, val<uint8_t>(7), KTDDOUBLE, 8)), 1.0);

  // Amounts: times 10,000; the unsigned 32-bit value is taken bit for bit.
  EXPECT_EQ(as<int64_t>(run(KTDLONG, val<int32_t>(-3), KTDDECIMAL, 8)), -30000);
  EXPECT_EQ(as<int64_t>(run(KTDULONG, val<uint32_t>(4294967295u), KTDDECIMAL, 8)), -10000);
  EXPECT_EQ(as<int64_t>(run(KTDDOUBLE, val<double>(1.5), KTDDECIMAL, 8)), 15000);
  // 12345 stands for 1.2345, and the fraction is dropped.
  EXPECT_EQ(as<int32_t>(run(KTDDECIMAL, val<int64_t>(12345), KTDLONG, 4)), 1);
  EXPECT_EQ(as<double>(run(KTDDECIMAL, val<int64_t>(12345), KTDDOUBLE, 8)), 1.2345);

  // Decimals of 96 bits.
  Numeric96_t n = as<Numeric96_t>(run(KTDDECIMAL, val<int64_t>(12345), KTDNUMERIC, 16));
  // The exponent counts decimal places, and the lowest 32 bits sit in the last word: 12345 with 4
  // places is 1.2345.
  EXPECT_EQ(n.exponent, 4);
  EXPECT_EQ(n.words[2], 12345u);
  EXPECT_EQ(numericToString(&n), "1.2345");
  // The bits are taken as signed here as well, giving -1, whereas the conversion to KTDDOUBLE
  // keeps 4294967295.
  n = as<Numeric96_t>(run(KTDULONG, val<uint32_t>(4294967295u), KTDNUMERIC, 16));
  EXPECT_EQ(numericToString(&n), "-1");
  Numeric96_t big;
  numericParse(&big, "-2.5");
  // Unlike a double, a numeric isn't truncated: -2.5 becomes -3.
  EXPECT_EQ(as<int32_t>(run(KTDNUMERIC, val(big), KTDLONG, 4)), -3);
  EXPECT_EQ(as<int64_t>(run(KTDNUMERIC, val(big), KTDDECIMAL, 8)), -25000);
  EXPECT_EQ(as<double>(run(KTDNUMERIC, val(big), KTDDOUBLE, 8)), -2.5);
  EXPECT_EQ(as<uint8_t>(run(KTDNUMERIC, val(big), KTDBIT, 1)), 1);

  // Dates and times.
  Bytes time = {1, 2, 3, 4}, date = {5, 6, 0xD0, 0x07};
  Bytes stamp = date;
  stamp.insert(stamp.end(), time.begin(), time.end());
  // The half that the source lacks is zeroed, not left at 0xAA.
  EXPECT_EQ(run(KTDTIME, time, KTDTIMESTAMP, 8).target, (Bytes{0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(run(KTDDATE, date, KTDTIMESTAMP, 8).target, (Bytes{5, 6, 0xD0, 0x07, 0, 0, 0, 0}));
  EXPECT_EQ(run(KTDTIMESTAMP, stamp, KTDTIME, 4).target, time);
  EXPECT_EQ(run(KTDTIMESTAMP, stamp, KTDDATE, 4).target, date);
}

TEST(Conversion, Texts) {
  Result r = run(KTDLPSTR, text("abcdef"), KTDLPSTR, 4);
  EXPECT_EQ(r.target, (Bytes{'a', 'b', 'c', 0}));
  // -3 marks a cut text and is no length: the cuts below keep one character and report -3 too.
  EXPECT_EQ(r.indicator, -3);
  r = run(KTDLPSTR, text("ab"), KTDLPSTR, 6);
  // The rest of the buffer is zeroed, and the indicator counts the terminator: 2 + 1 = 3.
  EXPECT_EQ(r.target, (Bytes{'a', 'b', 0, 0, 0, 0}));
  EXPECT_EQ(r.indicator, 3);
  EXPECT_EQ(run(KTDLPSTR, text("x"), KTDCHAR, 1).target, Bytes{'x'});
  // A single character is written without a terminator, even with room for one.
  EXPECT_EQ(run(KTDCHAR, val<char>('q'), KTDLPSTR, 3).target, (Bytes{'q', 0xAA, 0xAA}));
  EXPECT_EQ(run(KTDBINARY, {1, 2, 3}, KTDBINARY, 2).target, (Bytes{1, 2}));

  // Cyrillic through the recordset's code page, both ways: "Да" in CP866
  // is 84 A0, in CP1251 C4 E0 (checked with iconv).
  Bytes wide = {0x14, 0x04, 0x30, 0x04, 0, 0};
  r = run(KTDLPSTR, Bytes{0x84, 0xA0, 0}, KTDLPWSTR, 8, 866);
  EXPECT_EQ(Bytes(r.target.begin(), r.target.begin() + 6), wide);
  // Wide indicators count bytes: two letters and the terminator at 2 bytes each make 6.
  EXPECT_EQ(r.indicator, 6);
  r = run(KTDLPWSTR, wide, KTDLPSTR, 8, 1251);
  EXPECT_EQ(Bytes(r.target.begin(), r.target.begin() + 3), (Bytes{0xC4, 0xE0, 0}));
  EXPECT_EQ(r.indicator, 3);
  r = run(KTDLPWSTR, wide, KTDLPSTR, 2, 1251);
  EXPECT_EQ(r.target, (Bytes{0xC4, 0}));
  EXPECT_EQ(r.indicator, -3);
  r = run(KTDLPWSTR, wide, KTDLPWSTR, 4);
  // The cut leaves room for a two-byte terminator, so 4 bytes hold one letter.
  EXPECT_EQ(r.target, (Bytes{0x14, 0x04, 0, 0}));
  EXPECT_EQ(r.indicator, -3);
}

}  // namespace
