// The XML dictionary reader on real files through Xerces-C: what it builds,
// how leniently it reads without the schema, and what a bad file costs.
#include "fmtreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "fmtcodes.h"
#include "fmttext.h"
#include "kttest.h"
#include "readertestsupport.h"

using kttest::TempDir;
using kttest::writeFile;

namespace {

const std::string kFixtures = KT_FIXTURES;

// The body goes in as it stands, so a case can put fields, keys, stray text or unknown elements
// inside an otherwise complete table.
std::string table(const std::string& name, const std::string& body = "",
                  const std::string& elem = "Table") {
  return "<" + elem + " T_NAME='" + name +
         "' T_OWNER='o' T_CACHESIZE='1' T_PKIDX='0' T_BLOBTYPE='BT_BLOB_NO' T_BLOBLEN='0'"
         " TF_TEMPORARY='false' TF_STRUCT='false' T_COMMENT='c'>" +
         body + "</" + elem + ">";
}

// Gives the name but no type. A caller that leaves out T_TYPE gets a field whose type lookup fails
// on an empty name, which one of the error cases uses on purpose.
std::string field(const std::string& attrs) { return "<Field T_NAME='f' " + attrs + "/>"; }

std::string doc(const std::string& tables, const std::string& root = "TableList",
                const std::string& rootAttrs = "") {
  return "<?xml version='1.0'?>\n<" + root + rootAttrs + ">\n" + tables + "\n</" + root + ">\n";
}

class FmtReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Must stay below dir: members are built in the order of declaration, and the capture is given
  // that directory.
  CProtocolCapture log{dir};

  // The start directory is where dictport.xsd is looked for. Setting it before each test undoes
  // the change made by the test that takes the schema away.
  void SetUp() override { useStartDir(kttest::binDir()); }

  std::string file(const std::string& name, const std::string& text) {
    writeFile(dir.file(name), text);
    return dir.file(name);
  }
  // Each call overwrites the same t.xml, so the log lines of all cases name that one path.
  // Validation is off unless asked for, which lets most tests use documents that the schema would
  // refuse.
  FmtTableList read(const std::string& text, bool validate = false,
                    FmtReadCounts* counts = nullptr) {
    return readXmlFile(file("t.xml", text), validate, counts);
  }
};

TEST_F(FmtReaderTest, BuildsTheTableDescriptionOfAValidFile) {
  FmtReadCounts counts;
  FmtTableList tables = readXmlFile(kFixtures + "/accounts.xml", true, &counts);
  EXPECT_EQ(counts.filesParsed, 1);
  EXPECT_EQ(counts.filesWithErrors, 0);
  ASSERT_EQ(tables.size(), 1u) << log.text();
  const FmtTableElement& t = *tables.front();
  EXPECT_EQ(t.name, u"account");
  EXPECT_EQ(t.owner, u"bank");
  EXPECT_EQ(t.cacheSize, 20);
  EXPECT_EQ(t.blobType, 3);
  EXPECT_EQ(t.blobLen, -1);
  EXPECT_FALSE(t.temporary);
  EXPECT_TRUE(t.structure);
  EXPECT_EQ(t.comment, u"Лицевые счета & остатки");
  ASSERT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(t.fields[0].name, u"acc_id");
  EXPECT_EQ(t.fields[0].type, 1);
  EXPECT_EQ(t.fields[0].outLen, 10);
  EXPECT_EQ(t.fields[1].type, 20);
  EXPECT_EQ(t.fields[1].decPoint, 2);
  EXPECT_TRUE(t.fields[1].hidden);
  EXPECT_EQ(t.fields[1].comment, u"");
  ASSERT_EQ(t.keys.size(), 2u);
  const FmtKeyElement& k = t.keys[0];
  EXPECT_TRUE(k.modifiable && k.extended && !k.duplicates && !k.manual);
  ASSERT_EQ(k.segments.size(), 2u);
  EXPECT_EQ(k.segments[0].fieldName, u"acc_id");
  EXPECT_TRUE(k.segments[0].descending && k.segments[0].isReal);
  EXPECT_EQ(k.segments[0].nullValue, -1);
  // XML turns a literal line break in an attribute into a space, so a newline reaches the reader
  // only when it was written as a character reference. The value must not be trimmed on the way.
  EXPECT_EQ(k.segments[0].comment, u"\n");
  EXPECT_EQ(k.segments[1].type, 19);
  EXPECT_TRUE(k.segments[1].local && !k.segments[1].isReal);
  EXPECT_EQ(t.keys[1].keyNum, 1);
  EXPECT_TRUE(t.keys[1].duplicates);
  // A key without segments is kept as a key with an empty list, not dropped.
  EXPECT_TRUE(t.keys[1].segments.empty());
  EXPECT_TRUE(log.has("Парсим файл " + kFixtures + "/accounts.xml")) << log.text();
  EXPECT_TRUE(log.has("Разбор XML файла " + kFixtures + "/accounts.xml завершился успешно."));
}

// Numbers are read from their leading part: "12abc" gives 12, " -5" gives -5 and "abc" gives 0,
// all without a fault. A number outside 32 bits also leaves 0, but sets the table's fault; the
// file still reads and the table is still returned. Element names match in any case, attribute
// names do not: t_name='x' leaves the empty T_NAME as it is.
TEST_F(FmtReaderTest, WithoutTheSchemaReadsLeniently) {
  struct Case {
    const char* attrs;
    int32_t size;
    bool hidden;
    const char16_t* name;
    const char* fault;  // what the table's fault names, "" for none
  } cases[] = {
      {"T_TYPE='FT_STRING' T_SIZE='12abc' T_HIDDEN='TRUE'", 12, true, u"f", ""},
      {"T_TYPE='ft_string' T_SIZE='abc' T_HIDDEN='1'", 0, false, u"f", ""},
      {"T_TYPE='FT_STRING' T_SIZE=' -5' T_HIDDEN='yes'", -5, false, u"f", ""},
      {"T_TYPE='FT_STRING' T_SIZE='99999999999'", 0, false, u"f",
       "Атрибут T_SIZE поля f: значение 99999999999 вне диапазона столбца "
       "(-2147483648..2147483647)"},
      {"T_TYPE='FT_STRING' t_name='x' T_NAME=''", 0, false, u"", ""},
      {"T_TYPE='FT_STRING' T_SIZE='-99999999999' t_size='1'", 0, false, u"f",
       "Атрибут T_SIZE поля f: значение -99999999999 вне диапазона"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("<field ") + c.attrs + "/>";
    // "<field " is 7 characters long, so the name lands just before the case's own attributes. The
    // case with an empty name brings its own T_NAME, and a second one would make the XML
    // malformed.
    if (*c.name) text.insert(7, "T_NAME='f' ");
    FmtTableList tables =
        read(doc("<TABLE T_BLOBTYPE='bt_clob'>" + text + "</TABLE>", "tablelist"));
    ASSERT_EQ(tables.size(), 1u) << c.attrs << log.text();
    ASSERT_EQ(tables.front()->fields.size(), 1u) << c.attrs;
    const FmtFieldElement& f = tables.front()->fields[0];
    EXPECT_EQ(f.type, 7) << c.attrs;
    EXPECT_EQ(f.size, c.size) << c.attrs;
    EXPECT_EQ(f.hidden, c.hidden) << c.attrs;
    EXPECT_EQ(f.name, std::u16string(c.name)) << c.attrs;
    EXPECT_EQ(tables.front()->blobType, 3);
    const std::string& fault = tables.front()->fault;
    // Searching backwards from position 0 tests for a prefix, so a case may give just the start of
    // a message, as the last one does. An empty prefix would match any fault, hence the separate
    // branch for none. The fault is held in CP866, so the expected text is converted first.
    if (*c.fault)
      EXPECT_EQ(fault.rfind(kttest::iconvFromUtf8("CP866", c.fault), 0), 0u) << c.attrs;
    else
      EXPECT_EQ(fault, "") << c.attrs;
  }
  // Another namespace, unknown elements with content, text: all passed over.
  FmtTableList tables =
      read(doc("<x><Table T_NAME='no'/></x>" + table("a", "text<Note><Key/></Note>") + table("b"),
               "TableList", " xmlns='urn:other'"));
  // The table inside the unknown x is not counted, and the Key inside Note does not become a key
  // of table a: an unknown element is passed over with all it contains.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables.front()->name, u"a");
  EXPECT_TRUE(tables.front()->keys.empty());
}

// The same document is judged differently by mode. Without validation it is an empty result and no
// error; with validation it counts as a file with an error.
TEST_F(FmtReaderTest, ARootOtherThanTableListIsSkippedWithoutAnError) {
  FmtReadCounts counts;
  EXPECT_TRUE(read(doc(table("a"), "Tables"), false, &counts).empty());
  EXPECT_EQ(counts.filesWithErrors, 0);
  EXPECT_EQ(log.count("*** ERROR"), 0u) << log.text();
  EXPECT_TRUE(read(doc(table("a"), "Tables"), true, &counts).empty());
  EXPECT_EQ(counts.filesWithErrors, 1);
}

// A file is taken whole or not at all: table a is sound and comes before the error, yet it is
// dropped too. This differs from a number out of range, which marks its own table and leaves the
// file readable.
TEST_F(FmtReaderTest, AFileWithAnErrorGivesNoTableAndLogsOnlyItsFirstError) {
  struct Case {
    std::string text;
    const char* line;
  } cases[] = {
      {doc(table("a") + table("b", field("T_SIZE='1'"))),
       "*** ERROR Ошибка разбора поля FMT таблицы Неизвестный тип поля: \r\n"},
      {doc(table("a") +
           table("b", field("T_TYPE='FT_STRING'") + "<Key><Segment T_TYPE='Enone'/></Key>")),
       "*** ERROR Ошибка разбора сегмента ключа FMT таблицы Неизвестное название типа "
       "сегмента: Enone\r\n"},
      {doc(table("a") + "<Table T_BLOBTYPE='BT_X'/>"),
       "*** ERROR Ошибка разбора FMT таблицы Неизвестный типа блоба: BT_X\r\n"},
      {doc(table("a") + "<Field></Table>"), "*** ERROR Ошибка разбора XML: line 3, column "},
  };
  for (const Case& c : cases) {
    TempDir d;
    // A directory and capture for each case keep the errors of earlier cases out of the count
    // below. The document itself still goes to the fixture's directory, where read() writes it, so
    // the expected path uses dir and not d.
    CProtocolCapture capture(d);
    FmtReadCounts counts;
    EXPECT_TRUE(read(c.text, false, &counts).empty()) << c.text;
    EXPECT_EQ(counts.filesWithErrors, 1);
    EXPECT_TRUE(capture.has(c.line)) << capture.text();
    EXPECT_EQ(capture.count("*** ERROR"), 2u) << capture.text();  // the error and the file's end
    EXPECT_TRUE(
        capture.has("*** ERROR Разбор XML файла " + dir.file("t.xml") + " завершился с ошибками."));
  }
}

TEST_F(FmtReaderTest, ValidationNeedsTheSchemaOfTheStartDirectory) {
  // The temporary directory holds no dictport.xsd.
  useStartDir(dir.path());
  try {
    read(doc(table("a")), true);
    FAIL() << "no schema, yet read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), wideToNarrow(u"Файл dictport.xsd не найден в каталоге запуска"));
  }
  // A missing schema is thrown here too. It is not reported as false, which is the answer for a
  // file that was checked and failed.
  EXPECT_THROW(validateExportedFile(kFixtures + "/accounts.xml"), std::runtime_error);
  EXPECT_EQ(read(doc(table("a")), false).size(), 1u);  // without validation no schema is needed
}

TEST_F(FmtReaderTest, ValidatesAnExportedFile) {
  EXPECT_TRUE(validateExportedFile(kFixtures + "/accounts.xml"));
  EXPECT_TRUE(log.has("Валидация файла " + kFixtures + "/accounts.xml завершена."));
  std::string bad = kttest::readFile(kFixtures + "/accounts.xml");
  bad.replace(bad.find("T_SIZE=\"4\""), 10, "T_SIZE=\"4x\"");
  EXPECT_FALSE(validateExportedFile(file("bad.xml", bad)));
  EXPECT_EQ(log.count("*** ERROR Ошибка разбора XML: line 6, column "), 1u) << log.text();
  EXPECT_TRUE(
      log.has("*** ERROR Валидация файла " + dir.file("bad.xml") + " завершена с ошибками."));
}

TEST_F(FmtReaderTest, ReadsEveryXmlFileOfADirectoryButTheBrokenOnes) {
  TempDir xml;
  writeFile(xml.file("a.xml"), kttest::readFile(kFixtures + "/accounts.xml"));
  writeFile(xml.file("b.XML"), doc(table("b") + table("c")));
  writeFile(xml.file("broken.xml"), doc(table("x") + table("y", field("T_TYPE='FT_NONE'"))));
  writeFile(xml.file("notes.txt"), doc(table("z")));
  FmtReadCounts counts;
  FmtTableList tables = readXmlDirectory(xml.path(), false, &counts);
  // The three are a.xml, b.XML and broken.xml: the extension matches in any case, and notes.txt is
  // passed over although it holds a table. The broken file counts as parsed and as failed.
  EXPECT_EQ(counts.filesParsed, 3);
  EXPECT_EQ(counts.filesWithErrors, 1);
  std::vector<std::u16string> names;
  for (const auto& t : tables) names.push_back(t->name);
  // Sorted so that the test does not depend on the order in which the directory lists its files.
  // Table x is missing from the names because it shares a file with the bad y.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"account", u"b", u"c"})) << log.text();
  // Validating, the lenient file fails too: its tables lack attributes.
  tables = readXmlDirectory(xml.path(), true, &counts);
  // These are b.XML and broken.xml. The counts start afresh with each call; added to the one error
  // of the first read, they would give 3.
  EXPECT_EQ(counts.filesWithErrors, 2);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables.front()->name, u"account");
  // An empty directory: nothing parsed, nothing failed.
  TempDir empty;
  EXPECT_TRUE(readXmlDirectory(empty.path(), true, &counts).empty());
  EXPECT_EQ(counts.filesParsed, 0);
  EXPECT_EQ(counts.filesWithErrors, 0);
}

}  // namespace

namespace {

// The sample dictionary that the demo imports: valid for xmllint and for
// the reader alike, every key segment naming a field of its table.
TEST(FmtSample, TheShippedSampleIsAValidDictionary) {
  TempDir dir;
  CProtocolCapture log(dir);
  useStartDir(kttest::binDir());
  std::string out;
  // A shell is needed to expand *.xml, which therefore stands outside the quotes around the paths.
  // xmllint exits with 0 when all files are valid, and its messages are shown if it does not.
  // KT_SAMPLE has to be a string literal, as it is joined to its neighbours at compile time.
  EXPECT_EQ(kttest::runProgram({"/bin/sh", "-c",
                                "xmllint --noout --schema '" + kttest::binDir() +
                                    "/dictport.xsd' '" KT_SAMPLE "'/*.xml"},
                               &out),
            0)
      << out;
  FmtReadCounts counts;
  FmtTableList tables = readXmlDirectory(KT_SAMPLE, true, &counts);
  EXPECT_EQ(counts.filesParsed, 5);
  EXPECT_EQ(counts.filesWithErrors, 0) << log.text();
  ASSERT_EQ(tables.size(), 5u);
  for (const auto& t : tables) {
    EXPECT_FALSE(t->comment.empty());
    for (const FmtKeyElement& k : t->keys)
      for (const FmtSegmentElement& s : k.segments) {
        bool known = false;
        // Names are compared exactly, case included, and against the fields of the segment's own
        // table. The schema check above has already passed at this point, so this is a separate
        // check on the links between keys and fields.
        for (const FmtFieldElement& f : t->fields) known |= f.name == s.fieldName;
        EXPECT_TRUE(known) << wideToNarrow(t->name) << " " << wideToNarrow(s.fieldName);
      }
  }
}

}  // namespace
