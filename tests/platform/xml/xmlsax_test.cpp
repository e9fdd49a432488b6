// The SAX reader against real Xerces-C: events, errors, stopping, and
// validation through the schema cache.
#include "xml/xmlsax.h"

#include <gtest/gtest.h>

#include "kttest.h"
#include "xmlsaxrecorder.h"

using kttest::TempDir;
using kttest::writeFile;

namespace {

const char* kNs = "urn:test:sax";

// Schema A wants attribute a on <item>, schema B attribute b.
std::string schemaWanting(const char* attr) {
  return std::string("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='") +
         kNs +
         "' elementFormDefault='qualified'>"
         "<xs:element name='list'><xs:complexType><xs:sequence>"
         "<xs:element name='item' minOccurs='0' maxOccurs='unbounded'><xs:complexType>"
         "<xs:attribute name='" +
         attr +
         "' type='xs:int' use='required'/></xs:complexType></xs:element>"
         "</xs:sequence></xs:complexType></xs:element></xs:schema>";
}

std::string docWith(const char* attr) {
  return std::string("<?xml version='1.0'?>\n<list xmlns='") + kNs + "'>\n  <item " + attr +
         "='1'/>\n</list>\n";
}

class SaxReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  CSaxRecorder rec;
  CXmlSaxReader reader;

  void SetUp() override {
    reader.setContentHandler(&rec);
    reader.setErrorHandler(&rec);
  }
  bool parse(const std::string& text) {
    writeFile(dir.file("doc.xml"), text);
    rec.events.clear();
    return reader.parseFile(dir.file("doc.xml"));
  }
  std::string schema(const char* name, const std::string& text) {
    writeFile(dir.file(name), text);
    return dir.file(name);
  }
};

TEST_F(SaxReaderTest, DeliversElementsAttributesAndTextInDocumentOrder) {
  EXPECT_TRUE(
      parse("<?xml version='1.0' encoding='UTF-8'?>\n"
            "<r xmlns='urn:x' xmlns:p='urn:p' z='1' p:a='2'>\n  <c>hi</c><e/>\n</r>"));
  std::vector<std::string> want = {"doc", "<r {urn:x} z=1 a=2", "'\n  ", "<c {urn:x}", "'hi",
                                   "/c",  "<e {urn:x}",         "/e",    "'\n",        "/r"};
  EXPECT_EQ(rec.events, want);
}

TEST_F(SaxReaderTest, StopFromAHandlerEndsTheParseAtOnce) {
  rec.stopAt = "e";
  EXPECT_FALSE(parse("<r><c/><e/><f/></r>"));
  std::vector<std::string> want = {"doc", "<r", "<c", "/c", "<e"};
  EXPECT_EQ(rec.events, want);  // not even the end tag of the empty element
}

TEST_F(SaxReaderTest, MalformedOrUnreadableInputIsOneFatalError) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"<r>\n<c></r>", "fatal 2:"},
      {"<r>&undefined;</r>", "fatal 1:"},
      {"", "fatal "},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse(c.text)) << c.text;
    EXPECT_EQ(rec.count("fatal"), 1u) << c.text;
    EXPECT_EQ(rec.count(c.error), 1u) << c.text;
  }
  rec.events.clear();
  EXPECT_FALSE(reader.parseFile(dir.file("absent.xml")));
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0], "fatal 0:0 " + std::to_string(kXmlSaxUnreadable));
}

TEST_F(SaxReaderTest, ValidatesAgainstTheRegisteredSchemaOnly) {
  EXPECT_TRUE(parse(docWith("b")));  // no validation: any well-formed document
  ASSERT_TRUE(reader.setFeature(u"schema-validation", true));
  EXPECT_FALSE(parse(docWith("a")));  // validation without a schema fails
  EXPECT_GE(rec.count("error"), 1u);

  ASSERT_TRUE(reader.addSchema(u"urn:test:sax", schema("a.xsd", schemaWanting("a"))));
  EXPECT_TRUE(parse(docWith("a")));
  EXPECT_FALSE(parse(docWith("b")));
  EXPECT_GE(rec.count("error 3:"), 1u);
  EXPECT_EQ(rec.count("error 3:"), rec.count("error"));  // the place of the fault

  // Registering again for the namespace replaces the first schema.
  ASSERT_TRUE(reader.addSchema(u"urn:test:sax", schema("b.xsd", schemaWanting("b"))));
  EXPECT_TRUE(parse(docWith("b")));
  EXPECT_FALSE(parse(docWith("a")));

  ASSERT_TRUE(reader.setFeature(u"schema-validation", false));
  EXPECT_TRUE(parse(docWith("a")));
}

TEST_F(SaxReaderTest, RefusesSchemasThatCannotServeTheNamespace) {
  ASSERT_TRUE(reader.addSchema(u"urn:test:sax", schema("a.xsd", schemaWanting("a"))));
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing file", dir.file("none.xsd")},
      {"not a schema", schema("bad.xsd", "<notaschema/>")},
      {"not XML", schema("broken.xsd", "<xs:schema")},
      {"other namespace",
       schema("other.xsd",
              "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:o'>"
              "<xs:element name='list'/></xs:schema>")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(reader.addSchema(u"urn:test:sax", c.path)) << c.what;
    // A refused schema leaves no grammar for the namespace behind.
    ASSERT_TRUE(reader.setFeature(u"schema-validation", true));
    EXPECT_FALSE(parse(docWith("a"))) << c.what;
  }
  EXPECT_TRUE(rec.count("doc") == 1);  // schema errors never reach the document's handler
}

std::string nestedDocument(int depth) {
  std::string text = "<?xml version='1.0'?>\n";
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

std::string laughs() {
  std::string text = "<?xml version='1.0'?>\n<!DOCTYPE r [\n  <!ENTITY l0 'lol'>\n";
  for (int i = 1; i < 10; ++i) {
    std::string previous = "&l" + std::to_string(i - 1) + ";";
    text += "  <!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) text += previous;
    text += "'>\n";
  }
  return text + "]>\n<r a='&l9;'>&l9;</r>\n";
}

// A document in memory meets the limits a file meets: no document type
// declaration, no nesting past the limit, each ending in one fatal error.
TEST_F(SaxReaderTest, HostileDocumentsEndAtOnceFromAFileAndFromMemory) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"entities nested ten deep", laughs(), false},
      {"an external document type, never read", "<!DOCTYPE r SYSTEM 'r.dtd'>\n<r/>", false},
      {"one level past the limit", nestedDocument(kXmlSaxMaxDepth + 1), false},
      {"200,000 levels", nestedDocument(200000), false},
      {"at the limit", nestedDocument(kXmlSaxMaxDepth), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse(c.text), c.ok);
    std::vector<std::string> fromFile = rec.events;
    rec.events.clear();
    EXPECT_EQ(reader.parseBytes(c.text, dir.file("doc.xml")), c.ok);
    EXPECT_EQ(rec.events, fromFile);
    EXPECT_EQ(rec.count("fatal"), c.ok ? 0u : 1u);
    EXPECT_EQ(rec.count("error"), 0u);
  }
}

TEST_F(SaxReaderTest, KnowsOnlyItsTwoFeatures) {
  EXPECT_TRUE(reader.setFeature(u"schema-validation", true));
  EXPECT_TRUE(reader.setFeature(u"schema-validation", false));
  EXPECT_TRUE(reader.setFeature(u"use-schema-location", false));
  EXPECT_FALSE(reader.setFeature(u"use-schema-location", true));
  EXPECT_FALSE(reader.setFeature(u"", true));
  EXPECT_FALSE(reader.setFeature(u"prohibit-dtd", true));
}

}  // namespace

// A shortcut answers first: what it takes never reaches Xerces (a broken
// document it reads counts as read), what it declines is parsed as ever.
TEST_F(SaxReaderTest, AShortcutTakesOrDeclinesADocumentBeforeTheParse) {
  std::string_view seen;
  CXmlSaxReader::Shortcut answer = CXmlSaxReader::Shortcut::read;
  reader.setShortcut([&](std::string_view bytes, IXmlSaxContentHandler& content) {
    seen = bytes;
    if (answer != CXmlSaxReader::Shortcut::declined) content.startDocument();
    return answer;
  });
  const std::string broken = "<list><item></list>";
  EXPECT_TRUE(reader.parseBytes(broken, "b.xml"));
  EXPECT_EQ(seen, broken);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"doc"}));

  rec.events.clear();
  answer = CXmlSaxReader::Shortcut::stopped;
  EXPECT_FALSE(reader.parseBytes(broken, "b.xml"));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"doc"}));

  rec.events.clear();
  answer = CXmlSaxReader::Shortcut::declined;
  EXPECT_FALSE(reader.parseBytes(broken, "b.xml"));
  EXPECT_EQ(rec.count("fatal"), 1u);
}

// A deferred schema is read when the general parser first needs it, not
// when it is named: changed on disk in between, its content then counts;
// one that cannot be loaded leaves the namespace without a schema, as a
// refused addSchema does.
TEST_F(SaxReaderTest, ADeferredSchemaLoadsBeforeTheFirstDocumentTheShortcutDeclines) {
  bool take = true;
  reader.setShortcut([&](std::string_view, IXmlSaxContentHandler& content) {
    if (!take) return CXmlSaxReader::Shortcut::declined;
    content.startDocument();
    return CXmlSaxReader::Shortcut::read;
  });
  ASSERT_TRUE(reader.setFeature(u"schema-validation", true));
  const std::string path = schema("later.xsd", "<notaschema/>");
  reader.deferSchema(u"urn:test:sax", path);
  EXPECT_TRUE(parse(docWith("b")));  // taken by the shortcut: nothing loaded
  schema("later.xsd", schemaWanting("a"));
  take = false;
  EXPECT_TRUE(parse(docWith("a")));
  EXPECT_FALSE(parse(docWith("b")));
  EXPECT_GE(rec.count("error 3:"), 1u);

  CXmlSaxReader broken;
  broken.setContentHandler(&rec);
  broken.setErrorHandler(&rec);
  ASSERT_TRUE(broken.setFeature(u"schema-validation", true));
  broken.deferSchema(u"urn:test:sax", dir.file("none.xsd"));
  rec.events.clear();
  EXPECT_FALSE(broken.parseBytes(docWith("a"), "doc.xml"));
  EXPECT_GE(rec.count("error"), 1u);
}
