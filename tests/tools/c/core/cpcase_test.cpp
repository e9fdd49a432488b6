#include "core/cpcase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/cpbinding.h"
#include "kttest.h"
#include "oracle.h"

namespace {

// Without cpmapper: Python's cp866 and cp1251 codecs give each byte's case
// partner (a partner the page cannot hold leaves the byte as it is).  The
// OEM path follows its own CP866 table, the ANSI path the platform.
TEST(CpCaseUnbound, EveryByteAgainstPython) {
  auto rows = oracle::python(R"(
for b in range(256):
    row = [b]
    for cp in ('cp866', 'cp1251'):
        try:
            c = bytes([b]).decode(cp)
        except UnicodeDecodeError:
            row += [b, b]; continue
        row += [one(c.upper(), cp, b), one(c.lower(), cp, b)]
    print(*row)
)");
  ASSERT_EQ(rows.size(), 256u);
  for (const auto& r : rows) {
    int b = static_cast<int>(r[0]);
    for (CodePageId oem : {cpKtOem, cpLcOem}) {
      EXPECT_EQ(cpToUpper(b, oem), r[1]) << "866 byte " << b;
      EXPECT_EQ(cpToLower(b, oem), r[2]) << "866 byte " << b;
    }
    for (CodePageId ansi : {cpKtAnsi, cpLcAnsi, CodePageId{0x100 + cpKtAnsi}}) {
      EXPECT_EQ(cpToUpper(b, ansi), r[3]) << "1251 byte " << b;
      EXPECT_EQ(cpToLower(b, ansi), r[4]) << "1251 byte " << b;
    }
  }
  EXPECT_EQ(cpToUpperDef(0xA0), 0x80);
  EXPECT_EQ(cpToUpperDef(0xF1), 0xF0);
  EXPECT_EQ(cpToUpperDef(0xF8), 0xF8);
}

TEST(CpCaseUnbound, CompareAndSearch) {
  struct Case {
    const char* a;
    const char* b;
    int n;  // -1: the whole-text compare
    int sign;
  } cases[] = {
      {"\x8F\x90\x88\x82\x85\x92", "\xAF\xE0\xA8\xA2\xA5\xE2", -1, 0},  // ПРИВЕТ, привет
      {"abcdef", "ABCxyz", 3, 0},
      {"abc", "ab", 3, 1},
      {"ab", "abc", 3, -1},
      {"abc", "ABD", -1, -1},
      {"\xF0", "\xF1", -1, 0},  // Ё, ё
      {"", "", -1, 0},
      {"abc", "ABD", 2, 0},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    int got = c.n < 0 ? cpStrICmpDef(c.a, c.b) : cpStrNICmpDef(c.a, c.b, c.n);
    EXPECT_EQ(sign(got), c.sign) << c.a << " / " << c.b << " " << c.n;
  }
  EXPECT_EQ(cpStrICmpDef("a", "C"), 'A' - 'C');  // the difference of the upper forms
  EXPECT_EQ(cpStrICmp("\xCF\xD0\xC8", "\xEF\xF0\xE8", cpKtAnsi), 0);
  EXPECT_EQ(cpStrNICmp("\xCF\xD0\xC8z", "\xEF\xF0\xE8y", 3, cpLcAnsi), 0);
  EXPECT_LT(cpStrNICmp("ab", "abc", 3, cpKtAnsi), 0);

  const char* text = "Hello \x8F\xE0\xA8\xA2\xA5\xE2 World";  // Привет
  EXPECT_EQ(cpStrIStrDef(text, "\xAF\x90\x88"), text + 6);    // пРИ
  EXPECT_EQ(cpStrIStrDef(text, "WORLD"), text + 13);
  EXPECT_EQ(cpStrIStrDef(text, ""), text);
  EXPECT_EQ(cpStrIStrDef("", "a"), nullptr);
  EXPECT_EQ(cpStrIStrDef(text, "worlds"), nullptr);
  const char* ansi = "x\xCF\xF0\xE8";
  EXPECT_EQ(cpStrIStr(ansi, "\xEF\xD0", cpKtAnsi), ansi + 1);
}

TEST(CpCaseUnbound, TextsInPlace) {
  std::string s = "abc\xA0\xE0\xF1\xF8";
  EXPECT_EQ(std::string(cpStrUprDef(s.data())), "ABC\x80\x90\xF0\xF8");
  EXPECT_EQ(std::string(cpStrNLwrDef(s.data(), 4)), "abc\xA0\x90\xF0\xF8");
  EXPECT_EQ(std::string(cpStrLwrDef(s.data())), "abc\xA0\xE0\xF1\xF8");
  std::string a = "\xEF\xF0\xE8 ab";
  EXPECT_EQ(std::string(cpStrUpr(a.data(), cpKtAnsi)), "\xCF\xD0\xC8 AB");
  EXPECT_EQ(std::string(cpStrNLwr(a.data(), 2, cpLcAnsi)), "\xEF\xF0\xC8 AB");
  // n past the terminator stops at it.
  char shortText[8] = {'a', 'b', '\0', 'c', 'd', '\0'};
  cpStrNUprDef(shortText, 6);
  EXPECT_EQ(std::string(shortText, 5), std::string("AB\0cd", 5));
}

TEST(CpCaseUnbound, LettersAndIdentifiers) {
  struct Case {
    int ch;
    CodePageId id;
    bool letter, start, inside;
  } cases[] = {
      {0xC0, cpLcAnsi, true, true, true},    // А in 1251
      {0xC0, cpLcOem, false, false, false},  // a box-drawing piece in 866
      {0x80, cpKtOem, true, true, true},
      {0xF7, cpKtOem, true, true, true},
      {0xF8, cpKtOem, false, false, false},
      {0xA8, cpKtAnsi, true, true, true},  // Ё in 1251
      {0xA9, cpKtAnsi, false, false, false},
      {'A', cpKtOem, false, true, true},  // Latin only through the identifier tests
      {'_', cpKtAnsi, false, true, true},
      {'5', cpKtOem, false, false, true},
      {'5', cpKtAnsi, false, false, true},
      {300, cpKtOem, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cpIsLetter(c.ch, c.id), c.letter) << c.ch << " " << c.id;
    EXPECT_EQ(cpIsIdentStart(c.ch, c.id), c.start) << c.ch << " " << c.id;
    EXPECT_EQ(cpIsIdentChar(c.ch, c.id), c.inside) << c.ch << " " << c.id;
  }
  EXPECT_TRUE(cpIsIdentStartDef(0x80));
  EXPECT_TRUE(cpIsIdentCharDef('9'));
}

class CpCaseBound : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KTEXEDIR", kttest::binDir().c_str(), 1);
    cpBindMapper();
    ASSERT_TRUE(cpMapperBound());
  }
  void TearDown() override { cpUnbindMapper(); }
};

// Bound, case goes through cpmapper's layouts: the Tajik letters have case,
// and the ones placed below 127 keep the ASCII rule as single characters.
TEST_F(CpCaseBound, CharactersThroughTheLayouts) {
  struct Case {
    int ch;
    CodePageId id;
    int upper, lower;
  } cases[] = {
      {'a', cpKtOem, 'A', 'a'},     {0xA0, cpKtOem, 0x80, 0xA0},  // а
      {0xF1, cpKtOem, 0xF0, 0xF1},                                // ё
      {0xF3, cpKtOem, 0xF2, 0xF3},                                // қ
      {0xF2, cpKtOem, 0xF2, 0xF3},                                // Қ
      {0xF9, cpKtOem, 0xF8, 0xF9},                                // ӣ
      {0xFD, cpKtOem, 0xFA, 0xFD},                                // ӯ
      {0x1D, cpKtOem, 0x1D, 0x1D},                                // ғ below 127 stays
      {0xBA, cpKtAnsi, 0xAA, 0xBA},                               // қ in the ANSI layout
      {0xE0, cpKtAnsi, 0xC0, 0xE0}, {0xF3, cpLcOem, 0xF2, 0xF3},  // є in plain 866
      {0xB0, cpKtOem, 0xB0, 0xB0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cpToUpper(c.ch, c.id), c.upper) << std::hex << c.ch << " " << c.id;
    EXPECT_EQ(cpToLower(c.ch, c.id), c.lower) << std::hex << c.ch << " " << c.id;
  }
}

TEST_F(CpCaseBound, TextsCompareSearchAndLetters) {
  std::string s = "\xF3\xF9 ab \x1D";  // қӣ ab ғ
  EXPECT_EQ(std::string(cpStrUprDef(s.data())), "\xF2\xF8 AB \x1C");
  EXPECT_EQ(std::string(cpStrNLwrDef(s.data(), 2)), "\xF3\xF9 AB \x1C");
  EXPECT_EQ(cpStrICmpDef("\xF2\xF8", "\xF3\xF9"), 0);
  EXPECT_LT(cpStrICmpDef("ab", "abc"), 0);
  EXPECT_GT(cpStrICmpDef("\xA1", "\xA0"), 0);  // б after а
  EXPECT_EQ(cpStrNICmpDef("abcdef", "ABCxyz", 3), 0);
  EXPECT_GT(cpStrNICmpDef("abc", "ab", 3), 0);
  const char* text = "x \xF2\xF8z";
  EXPECT_EQ(cpStrIStrDef(text, "\xF3\xF9"), text + 2);
  EXPECT_EQ(cpStrIStrDef(text, ""), text);
  EXPECT_EQ(cpStrIStrDef("", "a"), nullptr);
  EXPECT_TRUE(cpIsLetter(0xF2, cpKtOem));  // Қ
  EXPECT_TRUE(cpIsLetter(0xF2, cpLcOem));  // Є in plain 866
  EXPECT_TRUE(cpIsLetter('a', cpKtOem));  // the wide test knows Latin letters
  EXPECT_FALSE(cpIsLetter(0xB0, cpKtOem));
  EXPECT_FALSE(cpIsLetter(0x1000, cpKtOem));
}

}  // namespace
