// The code tables, the XML helpers and the code-page options.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cpoption.h"
#include "fmtcodes.h"
#include "fmttext.h"
#include "kttest.h"
#include "xmlescape.h"

namespace {

std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// Turns a throwing call into a string that can be compared. Only std::runtime_error is caught, so
// another exception type escapes and fails the test, and a call that returns normally yields a
// marker that no expected message equals.
template <class F>
std::string failure(F f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<no failure>";
}

// Function pointers let one loop cover the three tables. Code 0 is a real value in each of them
// (FT_INT16, Estring, BT_BLOB_NO), so it can't stand for "not found"; an unknown name throws
// instead, as the next test checks.
TEST(CodeTables, NamesToCodesIgnoreCase) {
  struct Case {
    int32_t (*lookup)(std::u16string_view);
    const char16_t* name;
    int32_t value;
  } cases[] = {
      {fieldTypeByName, u"ft_string", 7}, {fieldTypeByName, u"FT_STRING", 7},
      {fieldTypeByName, u"FT_INT16", 0},  {fieldTypeByName, u"ft_int64", 26},
      {segmentTypeByName, u"Estring", 0}, {segmentTypeByName, u"ESTRING", 0},
      {segmentTypeByName, u"eunbin", 14}, {segmentTypeByName, u"Ecurrency", 19},
      {blobTypeByName, u"bt_clob", 3},    {blobTypeByName, u"BT_BLOB_NO", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lookup(c.name), c.value) << wideToNarrow(c.name);
}

// Segment codes have gaps: 19 is valid while 12 and 16 are not. Field codes end at 26 and blob
// codes at 3, so 27 and 4 are the first values past the end, and -1 covers the lower side.
TEST(CodeTables, CodesToNamesAndTheirFailures) {
  EXPECT_EQ(segmentTypeName(19), u"Ecurrency");
  EXPECT_EQ(fieldTypeName(26), u"FT_INT64");
  EXPECT_EQ(blobTypeName(2), u"BT_BLOB_STREAM");
  struct Case {
    const std::u16string& (*lookup)(int32_t);
    int32_t value;
    const char* message;
  } cases[] = {
      {segmentTypeName, 12, "Неизвестное значение типа сегмента: 12"},
      {segmentTypeName, 16, "Неизвестное значение типа сегмента: 16"},
      {fieldTypeName, 27, "Неизвестное значение типа поля: 27"},
      {fieldTypeName, -1, "Неизвестное значение типа поля: -1"},
      {blobTypeName, 4, "Неизвестное значение типа блоба: 4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failure([&] { c.lookup(c.value); }), oem(c.message)) << c.value;
  EXPECT_EQ(failure([] { fieldTypeByName(u"FT_NONE"); }), oem("Неизвестный тип поля: FT_NONE"));
  EXPECT_EQ(failure([] { segmentTypeByName(u"E"); }), oem("Неизвестное название типа сегмента: E"));
  // An empty name is an error like any unknown one, and the message then ends right after the
  // colon and space.
  EXPECT_EQ(failure([] { blobTypeByName(u""); }), oem("Неизвестный типа блоба: "));
}

// Only the word "true", in any case, reads as true. Other text gives false without an error, and
// that includes "1", which XML Schema would accept as true.
TEST(XmlHelpers, Booleans) {
  EXPECT_EQ(xmlBoolText(true), u"true");
  EXPECT_EQ(xmlBoolText(false), u"false");
  EXPECT_TRUE(xmlBoolFromText(u"TRUE"));
  EXPECT_TRUE(xmlBoolFromText(u"true"));
  for (const char16_t* text : {u"1", u"yes", u"", u"truex", u"false"})
    EXPECT_FALSE(xmlBoolFromText(text)) << wideToNarrow(text);
}

TEST(XmlEscape, MarkupAndControlCharacters) {
  EXPECT_EQ(xmlEscape(u"A & B"), u"A &amp; B");
  EXPECT_EQ(xmlEscape(u"\"'<>"), u"&quot;&apos;&lt;&gt;");
  // Tab, line feed and carriage return are written as character references because an XML parser
  // turns raw ones inside an attribute value into spaces, which would lose them on the way back.
  EXPECT_EQ(xmlEscape(u"a\tb\nc\rd"), u"a&#x9;b&#xA;c&#xD;d");
  // The two code units form one surrogate pair, a character beyond the 16-bit range, and must pass
  // through together and unchanged.
  EXPECT_EQ(xmlEscape(u"Счёт \xD83D\xDE00 ~"), u"Счёт \xD83D\xDE00 ~");
  EXPECT_EQ(xmlEscape(u""), u"");
  // Positions count from zero: a, b and c take 0 to 2, so the control character is at 3. The
  // message quotes the whole string, the bad character included.
  EXPECT_EQ(failure([] { xmlEscape(u"abc\x01z"); }),
            oem("Недопустимый символ XML в позиции 3 в строке abc") + "\x01z");
  EXPECT_NE(failure([] { xmlEscape(u"\x1F"); }), "<no failure>");
}

TEST(CodePageOptions, RowsNamesAndScan) {
  const char* expected[][2] = {{"ktoem", "CP866"},     {"ktansi", "WINDOWS-1251"},
                               {"lcoem", "CP866"},     {"lcansi", "WINDOWS-1251"},
                               {"utf8", "UTF-8"},      {"utf16le", "UTF-16LE"},
                               {"utf16be", "UTF-16BE"}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(cpOptionName(i), expected[i][0]);
    EXPECT_STREQ(cpOptionEncoding(i), expected[i][1]);
    // The lookup takes the name by address and fills in the row and the encoding. The starting
    // values -1 and null make sure that the results really come from the call.
    const char* name = expected[i][0];
    int index = -1;
    const char* encoding = nullptr;
    ASSERT_TRUE(cpOptionLookup(&name, &index, &encoding));
    EXPECT_EQ(index, i);
    EXPECT_STREQ(encoding, expected[i][1]);
  }
  EXPECT_EQ(cpOptionName(7), nullptr);
  EXPECT_EQ(cpOptionEncoding(-1), nullptr);
  const char* upper = "UTF8";
  int index = -1;
  // Names are matched with case, so "UTF8" is not the row "utf8". The encoding pointer may be null
  // when the caller doesn't want it.
  EXPECT_FALSE(cpOptionLookup(&upper, &index, nullptr));
  EXPECT_FALSE(cpOptionLookup(nullptr, &index, nullptr));
  index = 9;
  EXPECT_FALSE(cpOptionLookup(nullptr, &index, nullptr));

  // The first "-cp:" argument decides: lcansi gives row 3 although ktoem follows, and an unknown
  // name gives -1 even with a valid one after it. The scan ignores the slash form.
  struct Scan {
    std::vector<const char*> argv;
    int row;
  } scans[] = {
      {{"dictport", "-cp:utf16le"}, 5},
      {{"dictport", "-cp:UTF8"}, -1},
      {{"dictport", "/cp:ktoem"}, -1},
      {{"dictport", "x", "-cp:lcansi", "-cp:ktoem"}, 3},
      {{"dictport", "-cp:bad", "-cp:ktoem"}, -1},
      {{"dictport"}, -1},
  };
  for (const Scan& s : scans)
    EXPECT_EQ(cpOptionScan(int(s.argv.size()), s.argv.data()), s.row) << s.argv.back();
}

}  // namespace
