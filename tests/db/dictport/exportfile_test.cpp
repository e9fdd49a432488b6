// Exported files in every encoding, judged by tools outside the project:
// xmllint against the shipped schema, od for the first bytes, iconv for the
// text.
#include "exportfile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fmtcodes.h"
#include "kttest.h"

namespace {

// Every field type, Cyrillic comments, a key of three segments and a key
// without segments.
FmtTableElement fixtureTable() {
  // Holds values that all seven encodings can carry, the sign № included, so that one table serves
  // every option.
  FmtTableElement t;
  t.name = u"account";
  t.owner = u"BANK";
  t.cacheSize = 100;
  t.blobType = 1;
  t.blobLen = 4000;
  t.temporary = true;
  t.comment = u"Лицевые счета клиентов";
  // Type 7, for instance, becomes field fFT_STRING with size 11, output length 10, 7 % 3 = 1
  // decimals and the hidden flag set, since 7 is odd. The key segments below refer to fields by
  // these generated names.
  for (int32_t type = 0; type <= 26; ++type) {
    std::u16string name = u"f" + std::u16string(fieldTypeName(type));
    t.fields.push_back({name, type, 4 + type, 10, type % 3, type % 2 == 1, u"Поле № " + name});
  }
  FmtKeyElement k;
  k.keyNum = 0;
  k.modifiable = true;
  k.segments.push_back({u"fFT_INT32", false, false, false, 1, -1, true, u"Номер"});
  k.segments.push_back({u"fFT_STRING", true, true, false, 0, 32, false, u""});
  k.segments.push_back({u"fFT_DATE", false, false, true, 3, 0, true, u"Дата ввода"});
  t.keys.push_back(k);
  // A key without segments is legal and must still give an element that the schema accepts.
  FmtKeyElement empty;
  empty.keyNum = 1;
  empty.duplicates = true;
  t.keys.push_back(empty);
  return t;
}

std::string schema() { return kttest::binDir() + "/dictport.xsd"; }

// One run over many files: xmllint names each file it accepts ("x validates")
// or rejects ("x fails to validate").
std::string xmllint(const std::vector<std::string>& files) {
  std::vector<std::string> argv = {"/usr/bin/xmllint", "--noout", "--schema", schema()};
  argv.insert(argv.end(), files.begin(), files.end());
  std::string out;
  // The exit code is left aside because one rejected file is enough to make it non-zero. The
  // verdict for each file is read from the output.
  kttest::runProgram(argv, &out);
  return out;
}

// od prints each byte as a space and two hex digits, so the start of "<?xml" reads " 3c 3f 78".
std::string firstBytes(const std::string& file) {
  std::string out;
  kttest::runProgram({"/usr/bin/od", "-An", "-tx1", "-N3", file}, &out);
  return out;
}

// The 8-bit encodings start directly with "<?x", the others with a byte order mark. In UTF-16 the
// mark takes two bytes and the third is half of '<', 0x003C: 3c in little-endian order and 00 in
// big-endian.
TEST(ExportFile, EveryEncodingValidatesWithMarkAndCrLf) {
  kttest::TempDir dir;
  struct Case {
    int option;
    const char* iconvName;
    const char* bytes;
  } cases[] = {
      {0, "CP866", " 3c 3f 78\n"},    {1, "CP1251", " 3c 3f 78\n"}, {2, "CP866", " 3c 3f 78\n"},
      {3, "CP1251", " 3c 3f 78\n"},   {4, "UTF-8", " ef bb bf\n"},  {5, "UTF-16LE", " ff fe 3c\n"},
      {6, "UTF-16BE", " fe ff 00\n"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    std::string file = dir.file("t" + std::to_string(c.option) + ".xml");
    files.push_back(file);
    exportWriteDocument(fixtureTable(), file, CExportEncoder(c.option));
    EXPECT_EQ(firstBytes(file), c.bytes) << c.option;

    std::string text;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/iconv", "-f", c.iconvName, "-t", "UTF-8", file}, &text),
              0);
    // iconv keeps the mark when the byte order is named in the encoding, so it arrives here as the
    // three bytes of U+FEFF.
    if (c.option >= 4) text.erase(0, 3);  // the mark, as UTF-8
    // The first line feed must directly follow a carriage return. Text with no line end fails too,
    // because npos + 1 wraps round to 0 and doesn't equal npos.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << c.option;
    size_t lines = 0;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at, ++lines)
      ASSERT_EQ(text[at - 1], '\r') << c.option << " line " << lines;
    // 41 lines in all. The 27 is one line for each field type from 0 to 26, and the second 3 is
    // the segments of the first key.
    EXPECT_EQ(lines, 1u + 3 + 1 + 27 + 1 + 3 + 1 + 1 + 1 + 1 + 1) << c.option;
    EXPECT_NE(text.find("T_COMMENT=\"Лицевые счета клиентов\""), std::string::npos) << c.option;
    // FT_INT64 has the highest code, 26, so finding its comment shows that the last field was
    // written.
    EXPECT_NE(text.find("T_COMMENT=\"Поле № fFT_INT64\""), std::string::npos) << c.option;
  }
}

TEST(ExportFile, SchemaRejectsBrokenCopies) {
  kttest::TempDir dir;
  std::string good = dir.file("good.xml");
  // UTF-8 lets the search strings below match the file byte for byte.
  exportWriteDocument(fixtureTable(), good, CExportEncoder(4));
  const std::string text = kttest::readFile(good);
  // Each row makes one change to a valid document, so a rejection has a single cause. "4e3" equals
  // 4000 but isn't written as an integer, and 4000000000 is above the 32-bit limit of 2147483647.
  // FT_INT16 has code 0 and is the first field, so the inserted key stands ahead of all fields.
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"attribute left out", " T_OWNER=\"BANK\"", ""},
      {"boolean in capitals", "TF_TEMPORARY=\"true\"", "TF_TEMPORARY=\"TRUE\""},
      {"unknown field type", "T_TYPE=\"FT_INT64\"", "T_TYPE=\"FT_INT128\""},
      {"unknown segment type", "T_TYPE=\"Edate\"", "T_TYPE=\"Edatum\""},
      {"unknown blob type", "BT_BLOB_VAR", "BT_BLOB"},
      {"not an integer", "T_BLOBLEN=\"4000\"", "T_BLOBLEN=\"4e3\""},
      {"integer too large", "T_BLOBLEN=\"4000\"", "T_BLOBLEN=\"4000000000\""},
      {"unknown attribute", " T_OWNER=", " T_EXTRA=\"x\" T_OWNER="},
      {"other namespace", "xmlns=\"http://dictport", "xmlns=\"http://other"},
      {"key before field", "    <Field T_NAME=\"fFT_INT16\"",
       "    <Key T_KEYNUM=\"9\" TF_DUPLICATES=\"false\" TF_MODIFIABLE=\"false\" "
       "TF_BINARY=\"false\" TF_NULLVAL=\"false\" TF_SUPPLEMENT=\"false\" TF_EXTENDED=\"false\" "
       "TF_MANUAL=\"false\"/>\r\n    <Field T_NAME=\"fFT_INT16\""},
  };
  // The untouched file goes first as a control: if it failed as well, the rejections would prove
  // nothing about the edits.
  std::vector<std::string> files = {good};
  for (const Case& c : cases) {
    std::string broken = text;
    size_t at = broken.find(c.from);
    // An edit that finds nothing would leave a valid copy and a misleading verdict later, so the
    // test stops here.
    ASSERT_NE(at, std::string::npos) << c.what;
    broken.replace(at, c.from.size(), c.to);
    // The size is 1 before the first copy, which makes it broken1.xml. File i therefore belongs to
    // cases[i - 1], as the last loop expects.
    files.push_back(dir.file("broken" + std::to_string(files.size()) + ".xml"));
    kttest::writeFile(files.back(), broken);
  }
  std::string verdicts = xmllint(files);
  EXPECT_NE(verdicts.find(good + " validates"), std::string::npos) << verdicts;
  for (size_t i = 1; i < files.size(); ++i)
    EXPECT_NE(verdicts.find(files[i] + " fails to validate"), std::string::npos)
        << cases[i - 1].what << "\n"
        << verdicts;
}

// In directory mode the table name becomes a file name, so an empty name, a dot name or one with a
// slash of either kind is refused. A slash at the end of the directory isn't doubled.
TEST(ExportFile, TargetNamesStayInsideTheDirectory) {
  FmtTableElement t;
  t.name = u"account";
  EXPECT_EQ(exportTargetPath(t, "/exp", true), "/exp/account.xml");
  EXPECT_EQ(exportTargetPath(t, "/exp/", true), "/exp/account.xml");
  EXPECT_EQ(exportTargetPath(t, "/exp/one.xml", false), "/exp/one.xml");
  for (const char16_t* name : {u"", u".", u"..", u"../x", u"a/b", u"a\\b"}) {
    t.name = name;
    EXPECT_THROW(exportTargetPath(t, "/exp", true), std::runtime_error);
  }
  // In file mode the path is used as given and the table name plays no part, so even ".." passes.
  t.name = u"..";
  EXPECT_EQ(exportTargetPath(t, "/exp/one.xml", false), "/exp/one.xml");
}

TEST(ExportFile, FailingTableKeepsTheOldFile) {
  kttest::TempDir dir;
  std::string file = dir.file("one.xml");
  FmtTableElement bad = fixtureTable();
  // Three good fields come before the bad one, so the failure happens in the middle of the
  // document.
  bad.fields[3].type = 99;
  EXPECT_THROW(exportWriteDocument(bad, file, CExportEncoder(4)), std::runtime_error);
  // The failed export must leave no partial file, so reading it has to throw.
  EXPECT_THROW(kttest::readFile(file), std::exception);
  kttest::writeFile(file, "old");
  EXPECT_THROW(exportWriteDocument(bad, file, CExportEncoder(4)), std::runtime_error);
  // The target is left alone unless the whole document could be made, so a failed export never
  // costs the user the previous file.
  EXPECT_EQ(kttest::readFile(file), "old");
  // A missing directory is an error; the export doesn't create it.
  EXPECT_THROW(exportWriteDocument(fixtureTable(), dir.file("no/dir/x.xml"), CExportEncoder(4)),
               std::runtime_error);
}

}  // namespace
