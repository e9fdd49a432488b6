/*
 * Tests conversion between bytes and UTF-16 in both directions. widen and narrow do each
 * conversion twice, first asking for the size and then filling a buffer of exactly that size, so
 * the tests that use them also check that the two answers agree. Expected values come from iconv
 * through the oracle or are written out where the rule is the layer's own. The error value is
 * shared by all calls and has to be cleared before a case that reads it.
 */
#include "codepage/cpgconvert.h"

#include <gtest/gtest.h>

#include <string>

#include "codepage/cpgerror.h"
#include "oracle.h"

namespace {

// A conversion that fails answers 0 to the size query, so it comes back as an empty string and
// shows up in the caller's comparison.
std::u16string widen(uint32_t cp, const std::string& s) {
  int n = cpgMultiToWide(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(cpgMultiToWide(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n), n);
  return w;
}

// Both calls write the flag through used, so the caller sees the value from the second, real
// conversion.
std::string narrow(uint32_t cp, const std::u16string& w, int* used = nullptr) {
  int n = cpgWideToMulti(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, used);
  std::string s(static_cast<size_t>(n), '\0');
  EXPECT_EQ(cpgWideToMulti(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, used),
            n);
  return s;
}

TEST(CpgConvert, SingleBytePagesMatchIconvByteForByte) {
  for (auto [cp, charset] : {std::pair{866u, "CP866"}, std::pair{1251u, "CP1251"}}) {
    for (int b = 0; b < 256; ++b) {
      std::string byte(1, static_cast<char>(b));
      std::u16string want;
      if (!oracle::iconvToUtf16(charset, byte, &want)) {
        // Only 0x98 of 1251 is undefined; it stands for U+0098.
        ASSERT_TRUE(cp == 1251 && b == 0x98) << charset << " byte " << b;
        want.assign(1, char16_t{0x98});
      }
      EXPECT_EQ(widen(cp, byte), want) << charset << " byte " << b;
      // Starting from -1 shows that the flag is really written: 0 means no replacement was needed.
      int used = -1;
      EXPECT_EQ(narrow(cp, want, &used), byte) << charset << " byte " << b;
      EXPECT_EQ(used, 0);
    }
  }
}

TEST(CpgConvert, ProcessPagesAndUnmappableUnits) {
  // The ANSI page reads C0 and the OEM page reads 80 as the same letter А, which tells the two
  // process pages apart.
  EXPECT_EQ(widen(CPG_CP_ACP, "\xC0"), u"\u0410");
  EXPECT_EQ(widen(CPG_CP_OEMCP, "\x80"), u"\u0410");
  int used = 0;
  EXPECT_EQ(narrow(866, u"a\u00E9b", &used), "a?b");
  EXPECT_EQ(used, 1);
  char out[4] = {};
  // A replacement character given by the caller takes the place of the default '?'.
  const char star = '*';
  char16_t e = 0xE9;
  EXPECT_EQ(cpgWideToMulti(1251, 0, &e, 1, out, 4, &star, nullptr), 1);
  EXPECT_EQ(out[0], '*');
}

TEST(CpgConvert, LengthAndErrorRules) {
  char16_t w[8];
  const char* abc = "abc";
  // A length of -1 measures up to the terminator and counts it, so "abc" gives 4, while a length
  // of 3 gives 3. An output size of 0 asks for the size. An error of 0 means that the error value
  // is not checked.
  struct Case {
    const char* name;
    const char* src;
    int srcLen;
    char16_t* dst;
    int dstLen;
    int want;
    uint32_t error;
  } cases[] = {
      {"terminated counts its terminator", abc, -1, w, 8, 4, 0},
      {"size query", abc, -1, nullptr, 0, 4, 0},
      {"exact fit", abc, 3, w, 3, 3, 0},
      {"short buffer", abc, -1, w, 3, 0, CPG_ERROR_INSUFFICIENT_BUFFER},
      {"null source", nullptr, -1, w, 8, 0, CPG_ERROR_INVALID_PARAMETER},
      {"empty source", abc, 0, w, 8, 0, CPG_ERROR_INVALID_PARAMETER},
      {"negative size", abc, -1, w, -1, 0, CPG_ERROR_INVALID_PARAMETER},
      {"null output", abc, -1, nullptr, 8, 0, CPG_ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // The same rules must hold for the two single-byte pages, for UTF-8 and for a page that goes
    // through iconv.
    for (uint32_t cp : {866u, 1251u, CPG_CP_UTF8, 20866u}) {
      // Cleared so that an error left by the previous case cannot pass for this one's.
      cpgSetLastError(0);
      EXPECT_EQ(cpgMultiToWide(cp, 0, c.src, c.srcLen, c.dst, c.dstLen), c.want) << c.name << cp;
      if (c.error) {
        EXPECT_EQ(cpgLastError(), c.error) << c.name << cp;
      }
      char b[8];
      // The table also serves the other direction: the null pointers are carried over, and since
      // "abc" is one byte per unit, the expected counts stay the same.
      const char16_t* wsrc = c.src ? u"abc" : nullptr;
      cpgSetLastError(0);
      EXPECT_EQ(
          cpgWideToMulti(cp, 0, wsrc, c.srcLen, c.dst ? b : nullptr, c.dstLen, nullptr, nullptr),
          c.want)
          << c.name << cp;
      if (c.error) {
        EXPECT_EQ(cpgLastError(), c.error) << c.name << cp;
      }
    }
  }
  // Eight bytes hold the four units, so room is not the reason for the refusal: source and output
  // may not be the same buffer.
  char same[8] = "abc";
  EXPECT_EQ(cpgMultiToWide(866, 0, same, -1, reinterpret_cast<char16_t*>(same), 4), 0);
  EXPECT_EQ(cpgLastError(), CPG_ERROR_INVALID_PARAMETER);
}

TEST(CpgConvert, Utf8AgainstIconvAndIllFormedInput) {
  // The text holds units of one, two and three bytes, and an emoji that is two units in UTF-16 but
  // four bytes in UTF-8.
  std::u16string text = u"Привет, мир! \u20AC \U0001F600 ё";
  std::string want;
  ASSERT_TRUE(oracle::iconvFromUtf16("UTF-8", text, &want));
  EXPECT_EQ(narrow(CPG_CP_UTF8, text), want);
  EXPECT_EQ(widen(CPG_CP_UTF8, want), text);

  // Bytes that cannot begin or continue a valid sequence are replaced one by one, so C0 80 gives
  // two replacements. E2 82 is a valid start cut short and gives just one. The literal "\xFF" is
  // kept apart from "b" because b is a hex digit and would join the escape.
  struct Case {
    std::string bytes;
    std::u16string want;
  } cases[] = {
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
      {"a\xE2\x82", u"a\uFFFD"},                          // cut short: one replacement
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF"
       "b",
       u"\uFFFDb"},
  };
  for (const Case& c : cases) EXPECT_EQ(widen(CPG_CP_UTF8, c.bytes), c.want);
  // A surrogate without its partner is written as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(narrow(CPG_CP_UTF8, u"\xD800x"), "\xEF\xBF\xBDx");
  const char q = '?';
  // UTF-8 takes no replacement character: passing one fails even for a plain "a" in a size query.
  EXPECT_EQ(cpgWideToMulti(CPG_CP_UTF8, 0, u"a", 1, nullptr, 0, &q, nullptr), 0);
  EXPECT_EQ(cpgLastError(), CPG_ERROR_INVALID_PARAMETER);
}

TEST(CpgConvert, OtherPagesGoThroughIconv) {
  std::u16string text = u"Съешь ещё";
  std::string koi;
  ASSERT_TRUE(oracle::iconvFromUtf16("KOI8-R", text, &koi));
  EXPECT_EQ(narrow(20866, text), koi);
  EXPECT_EQ(widen(20866, koi), text);
  int used = 0;
  EXPECT_EQ(narrow(1252, u"\u0416x", &used), "?x");
  EXPECT_EQ(used, 1);
  // A page number that is not known fails already at the size query.
  EXPECT_EQ(cpgMultiToWide(4711, 0, "a", 1, nullptr, 0), 0);
  EXPECT_EQ(cpgLastError(), CPG_ERROR_INVALID_PARAMETER);
}

}  // namespace
