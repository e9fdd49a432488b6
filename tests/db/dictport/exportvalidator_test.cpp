// The export's validator: one reader for many documents, each checked from
// the bytes handed to it, logged as a file's validation is.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "fmtreader.h"
#include "fmttext.h"
#include "readertestsupport.h"

namespace {

const std::string kFixtures = KT_FIXTURES;

class ExportValidator : public ::testing::Test {
 protected:
  void SetUp() override {
    useStartDir(kttest::binDir());
    good = kttest::readFile(kFixtures + "/accounts.xml");
    bad = good;
    bad.replace(bad.find("T_SIZE=\"4\""), 10, "T_SIZE=\"4x\"");
  }
  kttest::TempDir dir;
  CProtocolCapture log{dir};
  std::string good, bad;
};

TEST_F(ExportValidator, ChecksTheBytesGivenNotTheFileOnDisk) {
  std::string path = dir.file("t.xml");
  kttest::writeFile(path, bad);
  CFmtExportValidator validator;
  EXPECT_TRUE(validator.validate(path, good)) << log.text();
  kttest::writeFile(path, good);
  EXPECT_FALSE(validator.validate(path, bad));
  EXPECT_EQ(log.count("Валидация файла " + path + "\r\n"), 2u) << log.text();
  EXPECT_EQ(log.count(" Валидация файла " + path + " завершена.\r\n"), 1u) << log.text();
  EXPECT_EQ(log.count("*** ERROR Ошибка разбора XML: line 6, column "), 1u) << log.text();
  EXPECT_TRUE(log.has("*** ERROR Валидация файла " + path + " завершена с ошибками."));
}

// The good document is in the exporter's form, which the scan alone
// checks; the broken one goes to the validating parser for its messages.
TEST_F(ExportValidator, OneReaderJudgesEachDocumentAfresh) {
  CFmtCanonicalReader canonical;
  ASSERT_TRUE(canonical.isCanonical(good));
  ASSERT_FALSE(canonical.isCanonical(bad));
  CFmtExportValidator validator;
  const struct {
    const std::string* bytes;
    bool valid;
  } runs[] = {{&bad, false}, {&good, true}, {&bad, false}, {&good, true}, {&good, true}};
  for (const auto& run : runs)
    EXPECT_EQ(validator.validate(dir.file("t.xml"), *run.bytes), run.valid) << log.text();
  // Each broken document logs its own first error.
  EXPECT_EQ(log.count("*** ERROR Ошибка разбора XML: "), 2u) << log.text();
  EXPECT_EQ(log.count(" завершена.\r\n"), 3u) << log.text();
}

TEST_F(ExportValidator, AMissingSchemaFailsEveryDocument) {
  useStartDir(dir.path());
  CFmtExportValidator validator;
  for (int i = 0; i < 2; ++i) {
    try {
      validator.validate(dir.file("t.xml"), good);
      FAIL() << "no schema, yet validated";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), wideToNarrow(u"Файл dictport.xsd не найден в каталоге запуска"));
    }
  }
  useStartDir(kttest::binDir());
  EXPECT_TRUE(validator.validate(dir.file("t.xml"), good)) << log.text();
}

}  // namespace
