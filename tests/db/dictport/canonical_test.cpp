// The exporter's form read without the general parser: every document it
// takes gives the events and the verdict of the validating parser, every
// other one is declined before any event, and a schema other than the
// shipped one turns the shortcut off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmtcanonical.h"
#include "fmtreader.h"
#include "fmtxmlns.h"
#include "kttest.h"
#include "protocollog.h"

namespace {

// Every event as one line, values in hex so that nothing is lost.
class CEvents : public IXmlSaxContentHandler, public IXmlSaxErrorHandler {
 public:
  // Kept in order of arrival: two readers agree only when their events match one by one, errors
  // included.
  std::vector<std::string> lines;

  // Each UTF-16 unit becomes four hex digits and a dot, so "A" gives "0041.". With the terminator
  // that takes 6 of the 8 bytes in unit.
  static std::string hex(std::u16string_view text) {
    std::string out;
    char unit[8];
    for (char16_t c : text) {
      std::snprintf(unit, sizeof unit, "%04x.", unsigned(c));
      out += unit;
    }
    return out;
  }
  void startDocument() override { lines.push_back("doc"); }
  // Attributes are written in the order received, so a reader that reports them in another order
  // does not compare equal. Returning true tells the reader to go on.
  bool startElement(std::u16string_view uri, std::u16string_view name,
                    const std::vector<XmlSaxAttribute>& attributes) override {
    std::string line = "<" + hex(uri) + " " + hex(name);
    for (const XmlSaxAttribute& a : attributes) line += " " + hex(a.localName) + "=" + hex(a.value);
    lines.push_back(line);
    return true;
  }
  bool endElement(std::u16string_view uri, std::u16string_view name) override {
    lines.push_back("/" + hex(uri) + " " + hex(name));
    return true;
  }
  // Each call makes a line of its own, so two readers that split the same text differently do not
  // compare equal.
  void characters(std::u16string_view text) override { lines.push_back("'" + hex(text)); }
  void error(int line, int column, std::u16string_view message, int code) override {
    lines.push_back("error " + std::to_string(line) + ":" + std::to_string(column) + " " +
                    hex(message) + std::to_string(code));
  }
  // Recorded just like an ordinary error; the lines do not tell the two apart.
  void fatalError(int line, int column, std::u16string_view message, int code) override {
    error(line, column, message, code);
  }
};

const std::string kBom = "\xEF\xBB\xBF";

// A document as the exporter writes it: Cyrillic texts, escapes, an empty key.
const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<TableList xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
    "    xsi:schemaLocation=\"http://dictport.ktsuite.example.org/fmt dictport.xsd\"\r\n"
    "    xmlns=\"http://dictport.ktsuite.example.org/fmt\">\r\n"
    "  <Table T_NAME=\"acc\" T_OWNER=\"bank\" T_CACHESIZE=\"20\" T_PKIDX=\"-1\" "
    "T_BLOBTYPE=\"BT_BLOB_NO\" T_BLOBLEN=\"2147483647\" TF_TEMPORARY=\"false\" "
    "TF_STRUCT=\"true\" T_COMMENT=\"\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 &amp; &quot;x&quot;&#xD;&#xA;"
    "&lt;&gt;&apos;&#x9;>\">\r\n"
    "    <Field T_NAME=\"f1\" T_TYPE=\"FT_INT16\" T_SIZE=\"2\" T_OUTLEN=\"0\" T_DECPOINT=\"-0\" "
    "T_HIDDEN=\"false\" T_COMMENT=\"\"/>\r\n"
    "    <Field T_NAME=\"f2\" T_TYPE=\"FT_LMONEYR_OLD\" T_SIZE=\"8\" T_OUTLEN=\"10\" "
    "T_DECPOINT=\"2\" T_HIDDEN=\"true\" T_COMMENT=\"\xE2\x82\xAC\"/>\r\n"
    "    <Key T_KEYNUM=\"0\" TF_DUPLICATES=\"false\" TF_MODIFIABLE=\"true\" TF_BINARY=\"false\" "
    "TF_NULLVAL=\"false\" TF_SUPPLEMENT=\"false\" TF_EXTENDED=\"false\" TF_MANUAL=\"false\">\r\n"
    "      <Segment T_FIELD=\"f1\" TF_ALTERNATE=\"false\" TF_DESCENDING=\"true\" "
    "TF_LOCAL=\"false\" T_TYPE=\"Einteger\" T_NULLVAL=\"-2147483648\" T_ISREAL=\"true\" "
    "T_COMMENT=\"s\"/>\r\n"
    "    </Key>\r\n"
    "    <Key T_KEYNUM=\"1\" TF_DUPLICATES=\"true\" TF_MODIFIABLE=\"true\" TF_BINARY=\"false\" "
    "TF_NULLVAL=\"false\" TF_SUPPLEMENT=\"false\" TF_EXTENDED=\"false\" TF_MANUAL=\"true\">\r\n"
    "    </Key>\r\n"
    "  </Table>\r\n"
    "</TableList>\r\n";

// Changes the first occurrence only: replacing T_SIZE="2" touches field f1 and nothing after it.
// When the pattern is not found the test fails, so an edit to kDocument cannot quietly turn a
// variant back into the unchanged document.
std::string with(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The taken flag says whether the shortcut reads the document, not whether the document is valid.
// Single quotes or a comment are good XML and are still declined, because the exporter does not
// write them.
struct Case {
  const char* what;
  std::string document;
  bool taken;
};

// The documents are all derived from kDocument, most by a single change, so a failing row points
// at one rule. The second table is a copy of the first, cut from its first attribute up to the
// closing TableList tag and put behind a new opening.
std::vector<Case> cases() {
  const std::string& d = kDocument;
  const std::string field = "T_TYPE=\"FT_INT16\"";
  return {
      {"as written", kBom + d, true},
      {"without the mark", d, true},
      {"an empty element written with an end tag",
       with(d, "T_COMMENT=\"\"/>", "T_COMMENT=\"\"></Field>"), true},
      {"a key written as an empty element",
       with(d, "TF_MANUAL=\"true\">\r\n    </Key>", "TF_MANUAL=\"true\"/>"), true},
      {"a second table",
       with(
           d, "  </Table>\r\n",
           "  </Table>\r\n  <Table" + d.substr(d.find(" T_NAME=\"acc\""),
                                               d.find("</TableList>") - d.find(" T_NAME=\"acc\""))),
       true},
      {"a type in another case", with(d, field, "T_TYPE=\"ft_int16\""), false},
      {"an unknown type", with(d, field, "T_TYPE=\"FT_NONE\""), false},
      {"a signed integer", with(d, "T_SIZE=\"2\"", "T_SIZE=\"+2\""), false},
      {"a leading zero", with(d, "T_SIZE=\"2\"", "T_SIZE=\"02\""), false},
      {"blanks around an integer", with(d, "T_SIZE=\"2\"", "T_SIZE=\" 2 \""), false},
      {"an integer past 32 bits", with(d, "T_BLOBLEN=\"2147483647\"", "T_BLOBLEN=\"2147483648\""),
       false},
      {"a boolean in capitals", with(d, "T_HIDDEN=\"false\"", "T_HIDDEN=\"FALSE\""), false},
      {"a missing attribute", with(d, " T_COMMENT=\"\"/>", "/>"), false},
      {"an attribute of no rule", with(d, " T_COMMENT=\"\"/>", " T_COMMENT=\"\" X=\"1\"/>"), false},
      {"a repeated attribute", with(d, " T_COMMENT=\"\"/>", " T_COMMENT=\"\" T_COMMENT=\"\"/>"),
       false},
      {"a field after a key",
       with(d, "  </Table>",
            "    <Field T_NAME=\"f3\" " + field +
                " T_SIZE=\"2\" T_OUTLEN=\"0\" "
                "T_DECPOINT=\"0\" T_HIDDEN=\"false\" "
                "T_COMMENT=\"\"/>\r\n  </Table>"),
       false},
      {"no table", d.substr(0, d.find("  <Table")) + "</TableList>\r\n", false},
      {"an element name in another case", with(d, "<Field T_NAME=\"f1\"", "<field T_NAME=\"f1\""),
       false},
      {"a comment", with(d, "  </Table>", "  <!-- c -->\r\n  </Table>"), false},
      {"text in a table", with(d, "  </Table>", "  x\r\n  </Table>"), false},
      {"another character reference", with(d, "T_COMMENT=\"s\"", "T_COMMENT=\"&#65;\""), false},
      {"an undeclared entity", with(d, "T_COMMENT=\"s\"", "T_COMMENT=\"&nbsp;\""), false},
      {"a tab as it stands", with(d, "T_COMMENT=\"s\"", "T_COMMENT=\"a\tb\""), false},
      {"a line end as it stands", with(d, "T_COMMENT=\"s\"", "T_COMMENT=\"a\r\nb\""), false},
      {"a character outside the first plane",
       with(d, "T_COMMENT=\"s\"", "T_COMMENT=\"\xF0\x9F\x98\x80\""), false},
      {"a byte that is no UTF-8", with(d, "T_COMMENT=\"s\"", "T_COMMENT=\"\xFF\""), false},
      {"a value in single quotes", with(d, "T_COMMENT=\"s\"", "T_COMMENT='s'"), false},
      {"blanks around the equals sign", with(d, "T_COMMENT=\"s\"", "T_COMMENT = \"s\""), false},
      {"another declared encoding", with(d, "UTF-8", "windows-1251"), false},
      {"another namespace", with(d, "xmlns=\"http://dictport", "xmlns=\"http://other"), false},
      {"something after the root", d + "<x/>", false},
  };
}

class CanonicalTest : public ::testing::Test {
 protected:
  // The validating parser alone, on the shipped schema.
  bool parseWithXerces(const std::string& document, CEvents& events) {
    // One object receives both content and errors, so an error takes its place among the events.
    // The document names a schema file in its schemaLocation; with that feature off, the schema
    // added here is the one that counts.
    CXmlSaxReader reader;
    reader.setContentHandler(&events);
    reader.setErrorHandler(&events);
    reader.setFeature(u"schema-validation", true);
    reader.setFeature(u"use-schema-location", false);
    EXPECT_TRUE(reader.addSchema(kFmtNamespaceUri, KT_XSD));
    return reader.parseBytes(document, "doc.xml");
  }
};

TEST_F(CanonicalTest, TakesTheExportersFormWithTheValidatingParsersEventsAndDeclinesTheRest) {
  CFmtCanonicalReader canonical;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    // The recorders only ever append, so every document needs a fresh pair. The canonical reader
    // is shared on purpose: a document it declined must not affect the next.
    CEvents shortcut, xerces;
    CXmlSaxReader::Shortcut taken = canonical.read(c.document, shortcut);
    // Stops the test on a wrong answer, since the comparisons below make sense only when the
    // document was taken or declined as expected.
    ASSERT_EQ(taken, c.taken ? CXmlSaxReader::Shortcut::read : CXmlSaxReader::Shortcut::declined);
    bool valid = parseWithXerces(c.document, xerces);
    // For a document taken, the parser must find it valid and report the same events. For one
    // declined its verdict is not checked; what matters is that the handler has seen nothing, so
    // that the general parser can read from the start without repeating events.
    if (c.taken) {
      EXPECT_TRUE(valid);
      EXPECT_EQ(shortcut.lines, xerces.lines);
    } else {
      EXPECT_TRUE(shortcut.lines.empty());
    }
  }
}

// A handler that stops at the first Field.
class CStopAtField : public CEvents {
 public:
  // The event is recorded before the answer is given, so the Field that stops the reading is
  // itself among the lines.
  bool startElement(std::u16string_view uri, std::u16string_view name,
                    const std::vector<XmlSaxAttribute>& attributes) override {
    CEvents::startElement(uri, name, attributes);
    return name != u"Field";
  }
};

TEST_F(CanonicalTest, AHandlerThatStopsEndsTheReadingThere) {
  CFmtCanonicalReader canonical;
  CStopAtField events;
  // Stopped differs from declined: here events have already reached the handler. The indentation
  // between the tags must not be reported, or there would be more than four lines.
  EXPECT_EQ(canonical.read(kDocument, events), CXmlSaxReader::Shortcut::stopped);
  ASSERT_EQ(events.lines.size(), 4u);  // the document, TableList, Table, Field
}

// The reader trusts the exporter's form only under the shipped schema: a
// stricter one in its place is checked by the general parser.
TEST_F(CanonicalTest, ASchemaOtherThanTheShippedOneIsCheckedByTheGeneralParser) {
  kttest::TempDir dir;
  std::string strict = kttest::readFile(KT_XSD);
  // The owner in kDocument is "bank", four characters where this schema allows two. The document
  // is thus invalid here though it has the exporter's form, and a shortcut still in use would
  // accept it.
  strict = with(strict, "<xs:attribute name=\"T_OWNER\" type=\"xs:string\" use=\"required\"/>",
                "<xs:attribute name=\"T_OWNER\" use=\"required\"><xs:simpleType>"
                "<xs:restriction base=\"xs:string\"><xs:maxLength value=\"2\"/>"
                "</xs:restriction></xs:simpleType></xs:attribute>");
  kttest::writeFile(dir.file("strict.xsd"), strict);
  // The shipped schema is copied next to the strict one, so the two readings below differ in the
  // schema's contents and name but not in the document or its place.
  kttest::writeFile(dir.file("shipped.xsd"), kttest::readFile(KT_XSD));
  kttest::writeFile(dir.file("t.xml"), kDocument);
  // Opened before the readers run, because the error expected from the second one is looked for in
  // this file.
  ProtocolLog::open(dir.file("protocol.out"));
  {
    CFmtReader reader;
    EXPECT_TRUE(reader.parseFile(dir.file("t.xml"), kFmtNamespaceUri, dir.file("shipped.xsd")));
    EXPECT_EQ(reader.takeTables().size(), 1u);
  }
  {
    CFmtReader reader;
    // A rejected document must also leave no tables behind, not even those read before the error.
    EXPECT_FALSE(reader.parseFile(dir.file("t.xml"), kFmtNamespaceUri, dir.file("strict.xsd")));
    EXPECT_TRUE(reader.takeTables().empty());
  }
  // Closed before the file is read back, so that what was logged is there to be found.
  ProtocolLog::close();
  EXPECT_NE(kttest::readFile(dir.file("protocol.out")).find("*** ERROR"), std::string::npos);
}

}  // namespace
