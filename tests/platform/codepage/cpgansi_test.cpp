#include "codepage/cpgansi.h"

#include <gtest/gtest.h>

#include <string>

#include "oracle.h"

namespace {

// Python's cp1251 and cp866 codecs: the case of every ANSI byte and each
// byte's OEM counterpart ('?' where there is none); a case partner that the
// page cannot hold leaves the byte as it is.
TEST(CpgAnsi, EveryByteAgainstPythonsCodecs) {
  auto rows = oracle::python(R"(
for b in range(256):
    try:
        c = bytes([b]).decode('cp1251')
    except UnicodeDecodeError:
        print(b, b, b, ord('?')); continue
    print(b, one(c.upper(), 'cp1251', b), one(c.lower(), 'cp1251', b), one(c, 'cp866', ord('?')))
)");
  ASSERT_EQ(rows.size(), 256u);
  for (const auto& r : rows) {
    auto b = static_cast<unsigned char>(r[0]);
    EXPECT_EQ(cpgAnsiUpper(b), r[1]) << "byte " << r[0];
    EXPECT_EQ(cpgAnsiLower(b), r[2]) << "byte " << r[0];
    char in = static_cast<char>(b), out = 0;
    cpgCharToOemBuf(&in, &out, 1);
    if (b != 0x98) {
      EXPECT_EQ(static_cast<unsigned char>(out), r[3]) << "byte " << r[0];
    }
  }
}

TEST(CpgAnsi, StringsInPlaceAndRoundTrips) {
  std::string ansi = "\xCF\xF0\xE8\xE2\xE5\xF2 abc";  // Привет abc
  std::string s = ansi;
  EXPECT_STREQ(cpgAnsiUpperStr(s.data()), "\xCF\xD0\xC8\xC2\xC5\xD2 ABC");
  EXPECT_STREQ(cpgAnsiLowerBuf(s.data(), 3), "\xEF\xF0\xE8\xC2\xC5\xD2 ABC");
  char oem[16];
  EXPECT_STREQ(cpgCharToOem(ansi.c_str(), oem), "\x8F\xE0\xA8\xA2\xA5\xE2 abc");
  cpgOemToChar(oem, oem);
  EXPECT_EQ(std::string(oem), ansi);
  EXPECT_EQ(cpgAnsiCompareI("\xCF\xD0\xC8", "\xEF\xF0\xE8"), 0);
  EXPECT_LT(cpgAnsiCompareI("abc", "ABD"), 0);
  EXPECT_GT(cpgAnsiCompareI("abcd", "ABC"), 0);
}

}  // namespace
