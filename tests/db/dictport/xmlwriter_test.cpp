// The document the writer makes for one table, line by line.
#include "xmlwriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fmttext.h"
#include "kttest.h"
#include "xmlescape.h"

namespace {

std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// Runs f and returns the text of its runtime_error, or a fixed marker when nothing is thrown. An
// exception of another type is not caught here and fails the test.
template <class F>
std::string failure(F f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<no failure>";
}

TEST(XmlEscape, MarkupAndControlCharacters) {
  EXPECT_EQ(xmlEscape(u"A & B"), u"A &amp; B");
  EXPECT_EQ(xmlEscape(u"\"'<>"), u"&quot;&apos;&lt;&gt;");
  // Tab and line breaks become character references, because an XML parser would turn them into
  // spaces inside an attribute value.
  EXPECT_EQ(xmlEscape(u"a\tb\nc\rd"), u"a&#x9;b&#xA;c&#xD;d");
  EXPECT_EQ(xmlEscape(u"Счёт \xD83D\xDE00 ~"), u"Счёт \xD83D\xDE00 ~");
  EXPECT_EQ(xmlEscape(u""), u"");
  // The position counts from zero: a, b and c take 0 to 2, so the control character is at 3. The
  // message quotes the whole string and is in CP866 bytes, hence oem.
  EXPECT_EQ(failure([] { xmlEscape(u"abc\x01z"); }),
            oem("Недопустимый символ XML в позиции 3 в строке abc") + "\x01z");
  EXPECT_NE(failure([] { xmlEscape(u"\x1F"); }), "<no failure>");
}

const char16_t kHead[] =
    u"<TableList xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    u"    xsi:schemaLocation=\"http://dictport.ktsuite.example.org/fmt dictport.xsd\"\n"
    u"    xmlns=\"http://dictport.ktsuite.example.org/fmt\">\n";

// A table with markup characters in its comments, one key with two segments and one with none. The
// failure test starts from it too, so it must stay writable as it stands.
FmtTableElement accountTable() {
  FmtTableElement t;
  t.name = u"account";
  t.owner = u"BANK";
  t.cacheSize = 20;
  t.pkIdx = 0;
  t.blobType = 3;
  t.blobLen = -1;
  t.structure = true;
  t.comment = u"Счета & \"остатки\"";
  // The same type number is written under different names in fields and in key segments: 1 is
  // FT_INT32 here and Einteger there, 19 is FT_DECIMAL and Ecurrency.
  t.fields.push_back({u"t_id", 1, 4, 10, 0, false, u"Код"});
  t.fields.push_back({u"t_sum", 19, 8, 20, 2, true, u"<сумма>\n"});
  FmtKeyElement k;
  k.keyNum = 0;
  k.duplicates = true;
  k.manual = true;
  // The three flags after the name are alternate, descending and local, in that order; type, null
  // value, real flag and comment follow.
  k.segments.push_back({u"t_id", false, true, false, 1, -1, true, u""});
  k.segments.push_back({u"t_sum", true, false, true, 19, 0, false, u"'второй'"});
  t.keys.push_back(k);
  FmtKeyElement empty;
  empty.keyNum = 1;
  t.keys.push_back(empty);
  return t;
}

TEST(XmlWriter, WholeDocument) {
  std::u16string out;
  xmlWriteDocument(out, accountTable(), 4);
  std::u16string expected =
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::u16string(kHead) +
      u"  <Table T_NAME=\"account\" T_OWNER=\"BANK\" T_CACHESIZE=\"20\" T_PKIDX=\"0\" "
      u"T_BLOBTYPE=\"BT_CLOB\" T_BLOBLEN=\"-1\" TF_TEMPORARY=\"false\" TF_STRUCT=\"true\" "
      u"T_COMMENT=\"Счета &amp; &quot;остатки&quot;\">\n"
      u"    <Field T_NAME=\"t_id\" T_TYPE=\"FT_INT32\" T_SIZE=\"4\" T_OUTLEN=\"10\" "
      u"T_DECPOINT=\"0\" T_HIDDEN=\"false\" T_COMMENT=\"Код\"/>\n"
      u"    <Field T_NAME=\"t_sum\" T_TYPE=\"FT_DECIMAL\" T_SIZE=\"8\" T_OUTLEN=\"20\" "
      u"T_DECPOINT=\"2\" T_HIDDEN=\"true\" T_COMMENT=\"&lt;сумма&gt;&#xA;\"/>\n"
      u"    <Key T_KEYNUM=\"0\" TF_DUPLICATES=\"true\" TF_MODIFIABLE=\"false\" TF_BINARY=\"false\" "
      u"TF_NULLVAL=\"false\" TF_SUPPLEMENT=\"false\" TF_EXTENDED=\"false\" TF_MANUAL=\"true\">\n"
      u"      <Segment T_FIELD=\"t_id\" TF_ALTERNATE=\"false\" TF_DESCENDING=\"true\" "
      u"TF_LOCAL=\"false\" T_TYPE=\"Einteger\" T_NULLVAL=\"-1\" T_ISREAL=\"true\" "
      u"T_COMMENT=\"\"/>\n"
      u"      <Segment T_FIELD=\"t_sum\" TF_ALTERNATE=\"true\" TF_DESCENDING=\"false\" "
      u"TF_LOCAL=\"true\" T_TYPE=\"Ecurrency\" T_NULLVAL=\"0\" T_ISREAL=\"false\" "
      u"T_COMMENT=\"&apos;второй&apos;\"/>\n"
      u"    </Key>\n"
      u"    <Key T_KEYNUM=\"1\" TF_DUPLICATES=\"false\" TF_MODIFIABLE=\"false\" "
      u"TF_BINARY=\"false\" "
      u"TF_NULLVAL=\"false\" TF_SUPPLEMENT=\"false\" TF_EXTENDED=\"false\" TF_MANUAL=\"false\">\n"
      u"    </Key>\n"
      u"  </Table>\n"
      u"</TableList>\n";
  EXPECT_EQ(wideToNarrow(out, 65001), wideToNarrow(expected, 65001));
}

TEST(XmlWriter, EmptyTableAndDeclaredEncodings) {
  // The option changes only the declared encoding name; the text in out stays UTF-16. Here -1
  // gives UTF-8, as 4 does above, and 9 gives CP866, as 0 does.
  struct Case {
    int option;
    const char16_t* encoding;
  } cases[] = {
      {0, u"CP866"}, {3, u"WINDOWS-1251"}, {6, u"UTF-16BE"}, {-1, u"UTF-8"}, {9, u"CP866"}};
  for (const Case& c : cases) {
    std::u16string out;
    xmlWriteDocument(out, FmtTableElement(), c.option);
    std::u16string expected =
        u"<?xml version=\"1.0\" encoding=\"" + std::u16string(c.encoding) + u"\"?>\n" + kHead +
        u"  <Table T_NAME=\"\" T_OWNER=\"\" T_CACHESIZE=\"0\" T_PKIDX=\"0\" "
        u"T_BLOBTYPE=\"BT_BLOB_NO\" T_BLOBLEN=\"0\" TF_TEMPORARY=\"false\" TF_STRUCT=\"false\" "
        u"T_COMMENT=\"\">\n"
        u"  </Table>\n"
        u"</TableList>\n";
    EXPECT_EQ(out, expected) << c.option;
  }
}

TEST(XmlWriter, FailuresOfTextsAndCodes) {
  // Each change is made to a fresh table that option 4 writes without error, so the throw comes
  // from that change alone. The lambdas must capture nothing, since they convert to a plain
  // function pointer.
  auto fails = [](void (*change)(FmtTableElement&)) {
    FmtTableElement t = accountTable();
    change(t);
    std::u16string out;
    EXPECT_THROW(xmlWriteDocument(out, t, 4), std::runtime_error);
  };
  fails([](FmtTableElement& t) { t.name = u"a\x02"; });
  fails([](FmtTableElement& t) { t.blobType = 7; });
  // The second field is altered, so a writer that checked the type of the first one alone would
  // not throw.
  fails([](FmtTableElement& t) { t.fields[1].type = 27; });
  fails([](FmtTableElement& t) { t.fields[0].comment = u"\x1B"; });
  fails([](FmtTableElement& t) { t.keys[0].segments[1].type = 12; });
  fails([](FmtTableElement& t) { t.keys[0].segments[0].fieldName = u"\x7"; });
}

}  // namespace
