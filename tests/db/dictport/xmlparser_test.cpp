// The parser's binding: what reaches the element handler, cut where the
// format's buffers end, and how the handler's errors stop the parse.
#include "xmlparser.h"

#include <gtest/gtest.h>

#include "kttest.h"

namespace {

// Keeps what the parser delivers, in order of arrival, for the tests to compare afterwards. The
// error count also decides hasErrors, so a single error puts the handler in the error state.
class CRecorder : public IWXmlElementHandler {
 public:
  std::vector<XmlElementInfo> starts;
  std::vector<std::u16string> texts;
  std::vector<std::u16string> ends;
  int errors = 0;
  bool failOnStart = false;

  void startElement(const XmlElementInfo& info) override {
    starts.push_back(info);
    if (failOnStart) ++errors;
  }
  void characters(const std::u16string& text, int) override { texts.push_back(text); }
  void endElement(const XmlElementInfo& info) override { ends.push_back(info.name); }
  void error(int, int, const std::u16string&, int) override { ++errors; }
  bool hasErrors() override { return errors > 0; }
};

class XmlParserTest : public ::testing::Test {
 protected:
  kttest::TempDir dir;
  CRecorder rec;
  CXmlParser parser;
  void SetUp() override { parser.setElementHandler(&rec); }
  bool parse(const std::string& text) {
    kttest::writeFile(dir.file("p.xml"), text);
    return parser.parseURL(dir.file("p.xml"));
  }
};

TEST_F(XmlParserTest, CutsNamesAndValuesAndDropsEmptyAttributesAndBlankText) {
  std::string longName(250, 'n'), longValue(500, 'v');
  ASSERT_TRUE(parse("<r a='" + longValue + "' " + longName + "='x' e=''>\n  <" + longName +
                    "/>\n  t \n</r>"));
  ASSERT_EQ(rec.starts.size(), 2u);
  const XmlElementInfo& r = rec.starts[0];
  EXPECT_EQ(r.tagKind, 1);
  EXPECT_EQ(r.depth, 1);
  // The empty e is dropped, so two of the three attributes remain. The 500 v's are cut to 399 and
  // the 250 n's of the name to 199.
  ASSERT_EQ(r.attributes.size(), 2u);
  EXPECT_EQ(r.attributes[0].value, std::u16string(399, u'v'));
  EXPECT_EQ(r.attributes[1].name, std::u16string(199, u'n'));
  EXPECT_EQ(rec.starts[1].name, std::u16string(199, u'n'));
  EXPECT_EQ(rec.starts[1].depth, 2);
  // The whitespace before the inner element is dropped as blank text. The text after it holds a t,
  // so it arrives with its surrounding whitespace intact.
  EXPECT_EQ(rec.texts, (std::vector<std::u16string>{u"\n  t \n"}));
  EXPECT_EQ(rec.ends.back(), u"r");
}

TEST_F(XmlParserTest, AHandlerInErrorStopsTheParseAtTheNextTag) {
  rec.failOnStart = true;
  EXPECT_FALSE(parse("<r><a/><b/></r>"));
  EXPECT_EQ(rec.starts.size(), 1u);
  EXPECT_TRUE(rec.ends.empty());
  // Assigning in place clears the records, the error count and failOnStart, while the address
  // given to setElementHandler stays the same. The single error below then comes from the
  // mismatched end tag.
  rec = CRecorder();
  EXPECT_FALSE(parse("<r><a></b></r>"));
  EXPECT_EQ(rec.errors, 1);
}

}  // namespace
