/*
 * Checks case mapping, comparison and character classes on UTF-16 units. Single units are measured
 * against a table that Python computes at run time through the oracle; the string functions are
 * held to fixed examples. The functions that fail set an error which cpgLastError returns, so it
 * is read directly after the failing call.
 */
#include "codepage/cpgcase.h"

#include <gtest/gtest.h>

#include "codepage/cpgerror.h"
#include "oracle.h"

namespace {

// Python's simple case map over the ranges the layer serves; the units whose
// counterpart lies outside them (µ, ÿ's capital is inside) are left out.
TEST(CpgCase, UnitsFollowPythonsCaseMap) {
  // A letter whose counterpart is more than one character, such as ß with SS, is expected to stay
  // as it is, and so is one whose counterpart falls outside the ranges.
  auto rows = oracle::python(R"(
for u in list(range(0, 0x100)) + list(range(0x400, 0x530)):
    c = chr(u)
    up, lo = c.upper(), c.lower()
    up = ord(up) if len(up) == 1 else u
    lo = ord(lo) if len(lo) == 1 else u
    inside = lambda v: v < 0x100 or 0x400 <= v < 0x530 or v == 0x178
    print(u, up if inside(up) else u, lo if inside(lo) else u)
)");
  // 256 + 304 rows. Without this check an empty answer would let the loop pass.
  ASSERT_EQ(rows.size(), 0x100u + 0x130u);
  for (const auto& r : rows) {
    auto u = static_cast<char16_t>(r[0]);
    EXPECT_EQ(cpgUpperUnit(u), r[1]) << std::hex << r[0];
    EXPECT_EQ(cpgLowerUnit(u), r[2]) << std::hex << r[0];
  }
  EXPECT_EQ(cpgUpperUnit(0xFF), 0x178);
  // U+0178 is outside the ranges looped over, so its way down to U+00FF is checked by hand.
  EXPECT_EQ(cpgLowerUnit(0x178), 0xFF);
}

TEST(CpgCase, MapStringRules) {
  char16_t text[] = u"Привет, Ғ!";
  char16_t out[16];
  // Ten units and the terminator, which a length of -1 includes. Below, the same 11 answers a size
  // query, and room for 10 fails. The lower-case call maps the text onto itself, so source and
  // target may be the same buffer.
  EXPECT_EQ(cpgMapString(0x419, CPG_MAP_UPPERCASE, text, -1, out, 16), 11);
  EXPECT_EQ(std::u16string(out), u"ПРИВЕТ, Ғ!");
  EXPECT_EQ(cpgMapString(0x419, CPG_MAP_LOWERCASE, text, -1, text, 11), 11);
  EXPECT_EQ(std::u16string(text), u"привет, ғ!");
  EXPECT_EQ(cpgMapString(0x419, CPG_MAP_LOWERCASE, text, -1, nullptr, 0), 11);
  EXPECT_EQ(cpgMapString(0x419, CPG_MAP_LOWERCASE, text, -1, out, 10), 0);
  EXPECT_EQ(cpgLastError(), CPG_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(cpgMapString(0x419, CPG_MAP_LOWERCASE | CPG_MAP_UPPERCASE, text, -1, out, 16), 0);
  EXPECT_EQ(cpgLastError(), CPG_ERROR_INVALID_PARAMETER);
}

TEST(CpgCase, CompareStrings) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    uint32_t flags;
    // 1 is less, 2 equal, 3 greater; 0 is kept for failure.
    int want;
  } cases[] = {
      {u"привет", u"ПРИВЕТ", CPG_NORM_IGNORECASE, 2},
      {u"привет", u"ПРИВЕТ", 0, 3},
      {u"abc", u"abd", CPG_NORM_IGNORECASE, 1},
      {u"ab", u"abc", CPG_NORM_IGNORECASE, 1},
      {u"abc", u"ab", 0, 3},
      {u"", u"", 0, 2},
      {u"ёж", u"еж", CPG_NORM_IGNORECASE, 3},
      {u"ёж", u"жук", CPG_NORM_IGNORECASE, 1},  // Ё before Ж, unlike its code
      {u"Ёлка", u"ёлка", CPG_NORM_IGNORECASE, 2},
      {u"zebra", u"арбуз", CPG_NORM_IGNORECASE, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cpgCompareString(0x419, c.flags, c.a, -1, c.b, -1), c.want)
        << std::u16string(c.a).size() << " " << c.want;
  // The lengths stop before X and Y, which would otherwise make the strings differ.
  EXPECT_EQ(cpgCompareString(0x419, CPG_NORM_IGNORECASE, u"abcX", 3, u"ABCY", 3), 2);
  EXPECT_EQ(cpgCompareString(0x419, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(cpgLastError(), CPG_ERROR_INVALID_PARAMETER);
}

TEST(CpgCase, CharacterClasses) {
  const char16_t text[] = u"aZ5 ж\u049A_\u2500";
  // One element more than the eight units asked for; the terminator is not classified. The
  // underscore and the line-drawing unit belong to no class and give 0.
  uint16_t t[9];
  ASSERT_TRUE(cpgStringType(text, 8, t));
  EXPECT_EQ(t[0], CPG_C1_ALPHA | CPG_C1_LOWER);
  EXPECT_EQ(t[1], CPG_C1_ALPHA | CPG_C1_UPPER);
  EXPECT_EQ(t[2], CPG_C1_DIGIT);
  EXPECT_EQ(t[3], CPG_C1_SPACE);
  EXPECT_EQ(t[4], CPG_C1_ALPHA | CPG_C1_LOWER);
  EXPECT_EQ(t[5], CPG_C1_ALPHA | CPG_C1_UPPER);
  EXPECT_EQ(t[6], 0);
  EXPECT_EQ(t[7], 0);
  EXPECT_FALSE(cpgStringType(nullptr, 1, t));
}

}  // namespace
