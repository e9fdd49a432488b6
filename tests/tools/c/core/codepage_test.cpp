/*
 * Checks code page mapping, conversion and the in-place ANSI/OEM helpers while no mapper library
 * is bound, so the expectations rest on the default record with pages 866 and 1251. Selectors are
 * first turned into page numbers, and the conversion tests then use those selectors or plain page
 * numbers. The current selector is state shared by the whole process, so the test that changes it
 * also puts it back.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cpbinding.h"

namespace {

std::string bytes(const char* p, size_t n) { return std::string(p, n); }

TEST(CodePage, DefaultRecordAndSelectors) {
  const CpMapperInterface& r = cpRecord();
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(r.lcid, 0x0419u);
  EXPECT_FALSE(cpMapperBound());
  // The four selectors resolve through the record, while other ids, such as 4 or 65001, come back
  // unchanged as page numbers.
  struct Case {
    CodePageId id;
    uint32_t cp;
  } cases[] = {{cpKtOem, 866}, {cpKtAnsi, 1251}, {cpLcOem, 866}, {cpLcAnsi, 1251},
               {4, 4},         {866, 866},       {65001, 65001}};
  for (const Case& c : cases) EXPECT_EQ(cpMapId(c.id), c.cp) << c.id;
}

TEST(CodePage, CurrentSelector) {
  EXPECT_EQ(cpGetCurrent(), cpKtOem);
  // The setter returns the previous selector, so the second call proves that the first took effect
  // and also restores the OEM default.
  EXPECT_EQ(cpSetCurrent(cpKtAnsi), cpKtOem);
  EXPECT_EQ(cpSetCurrent(cpKtOem), cpKtAnsi);
}

TEST(CodePage, WideConversionsUseTheMappedPage) {
  char16_t w[8];
  EXPECT_EQ(cpToWide(w, 8, "\x8F\xE0", 2, cpKtOem), 2);  // Пр in 866
  EXPECT_EQ(std::u16string(w, 2), u"Пр");
  EXPECT_EQ(cpToWide(w, 8, "\xCF\xF0", 2, cpKtAnsi), 2);  // Пр in 1251
  EXPECT_EQ(std::u16string(w, 2), u"Пр");
  // With no target the call only measures; length -1 counts the terminator too, so "abc" needs 4.
  EXPECT_EQ(cpToWide(nullptr, 0, "abc", -1, 866), 4);
  char b[8];
  EXPECT_EQ(cpFromWide(b, 8, u"Пр", 2, cpLcOem), 2);
  EXPECT_EQ(bytes(b, 2), "\x8F\xE0");
  // Two characters do not fit in one byte of room, and the answer is 0, not a partial count.
  EXPECT_EQ(cpFromWide(b, 1, u"Пр", 2, cpLcOem), 0);
}

// Same code page: a plain copy of n bytes (the destination size, or the
// source length when it is given and fits) that stops at a terminator and
// pads with zeros.
TEST(CodePage, ConvertWithinOnePage) {
  struct Case {
    CodePageId to, from;
    int dstSize, srcLen;
    std::string want;
  } cases[] = {
      {cpKtAnsi, cpLcAnsi, 6, -1, std::string("ab\0\0\0\0", 6)},
      {cpKtOem, cpLcOem, 6, 4, std::string("ab\0\0\0\0", 6).replace(4, 2, "##")},
      {cpKtOem, cpKtOem, 3, -1, "ab\0"},
      {cpKtOem, 866, 6, 9, std::string("ab\0\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    char dst[6];
    // The # fill shows which bytes were written. With size 6 and length 4, n is 4, so a, b and two
    // zeros are stored and the last two # stay; length 9 does not fit, so n is 6.
    std::memset(dst, '#', sizeof dst);
    const char* src = "ab";
    EXPECT_EQ(cpConvert(c.to, dst, c.dstSize, c.from, src, c.srcLen), dst);
    EXPECT_EQ(bytes(dst, c.want.size()), c.want) << c.dstSize << " " << c.srcLen;
  }
  char full[4];
  std::memset(full, '#', sizeof full);
  cpConvert(cpKtOem, full, 2, cpLcOem, "abcd", -1);
  EXPECT_EQ(bytes(full, 4), "ab##");  // no terminator when n bytes hold none
}

TEST(CodePage, ConvertBetweenPages) {
  char dst[8];
  std::memset(dst, '#', sizeof dst);
  cpConvert(cpKtAnsi, dst, 8, cpKtOem, "\x8F\xE0\xA8", -1);
  EXPECT_STREQ(dst, "\xCF\xF0\xE8");
  std::memset(dst, '#', sizeof dst);
  cpConvert(cpKtAnsi, dst, 3, cpKtOem, "\x8F\xE0\xA8", 3);
  EXPECT_EQ(bytes(dst, 4), "\xCF\xF0\xE8#");  // no terminator without -1
  // A terminated source longer than the destination converts nothing.
  std::memset(dst, '#', sizeof dst);
  cpConvert(cpKtAnsi, dst, 3, cpKtOem, "\x8F\xE0\xA8\xA2", -1);
  EXPECT_EQ(bytes(dst, 8), "########");
  cpConvert(cpKtAnsi, dst, 0, cpKtOem, "\x8F", -1);
  EXPECT_EQ(bytes(dst, 8), "########");
  std::memset(dst, 0, sizeof dst);
  // In UTF-8 each of these Cyrillic letters takes two bytes, so two source bytes become four.
  cpConvert(65001, dst, 8, cpKtOem, "\x8F\xE0", 2);
  EXPECT_EQ(bytes(dst, 4), "\xD0\x9F\xD1\x80");
}

TEST(CodePage, AnsiOemWithoutMapper) {
  char s[] = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет in 1251
  EXPECT_EQ(cpAnsiToOem(s, s), s);
  EXPECT_STREQ(s, "\x8F\xE0\xA8\xA2\xA5\xE2");
  char back[8];
  EXPECT_STREQ(cpOemToAnsi(back, s), "\xCF\xF0\xE8\xE2\xE5\xF2");
  // The Buf forms go by count and not by terminator: the zero in the middle stays and the byte
  // after it is still converted, C1 to 81.
  char buf[3] = {'\xC0', '\0', '\xC1'};
  cpAnsiToOemBuf(buf, buf, 3);
  EXPECT_EQ(bytes(buf, 3), std::string("\x80\0\x81", 3));
  cpOemToAnsiBuf(buf, buf, 3);
  EXPECT_EQ(bytes(buf, 3), std::string("\xC0\0\xC1", 3));
}

TEST(CodePage, PlatformAnswers) {
  EXPECT_EQ(sysPlatformId(), 4);
  EXPECT_EQ(sysPlatformFamily(), 2);
}

}  // namespace
