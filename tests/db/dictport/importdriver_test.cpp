// The import driver's XML side: counts, protocol lines, and when a run may
// touch the database and when it succeeds.
#include "importdriver.h"

#include <gtest/gtest.h>

#include "readertestsupport.h"

using kttest::TempDir;
using kttest::writeFile;

namespace {

// Read once, before the tests start, from a fixture directory fixed at compile time; the tests
// work on copies of it.
const std::string kGood = kttest::readFile(std::string(KT_FIXTURES) + "/accounts.xml");

// Turns the first FT_INT32 of the good file into FT_NONE and leaves the rest alone. The fixture
// must contain FT_INT32: without it find returns npos and replace throws std::out_of_range.
std::string broken() {
  std::string text = kGood;
  return text.replace(text.find("FT_INT32"), 8, "FT_NONE");
}

TEST(ImportDriver, ReadsAndCountsWithItsProtocolLines) {
  useStartDir(kttest::binDir());
  // The counts in want are files parsed, files with errors and tables read. A broken file still
  // counts as parsed, so two good files and a broken one give 3, 1, 2.
  struct Case {
    std::vector<std::pair<const char*, std::string>> files;
    bool directory;
    FmtImportCounts want;
    const char* summary;
  } cases[] = {
      {{{"a.xml", kGood}, {"b.xml", kGood}, {"c.xml", broken()}},
       true,
       {3, 1, 2},
       "Обработано 3 файлов, с ошибками 1. Прочитано 2 таблиц."},
      {{}, true, {0, 0, 0}, "Обработано 0 файлов, с ошибками 0. Прочитано 0 таблиц."},
      {{{"a.xml", kGood}},
       false,
       {1, 0, 1},
       "Обработано 1 файлов, с ошибками 0. Прочитано 1 таблиц."},
      {{{"a.xml", broken()}},
       false,
       {1, 1, 0},
       "Обработано 1 файлов, с ошибками 1. Прочитано 0 таблиц."},
      // Well-formed, but not a dictionary: no table, so a failed file.
      {{{"a.xml", "<Other/>"}},
       false,
       {1, 1, 0},
       "Обработано 1 файлов, с ошибками 1. Прочитано 0 таблиц."},
  };
  for (const Case& c : cases) {
    // Declared before the log, so the protocol is closed before its directory is removed. The XML
    // gets a directory of its own, which keeps protocol.out away from the files being read.
    TempDir dir;
    CProtocolCapture log(dir);
    TempDir xml;
    for (const auto& [name, text] : c.files) writeFile(xml.file(name), text);
    FmtImportCounts counts;
    FmtTableList tables =
        importReadXml(c.directory ? xml.path() : xml.file("a.xml"), c.directory, true, counts);
    EXPECT_EQ(counts.filesParsed, c.want.filesParsed) << c.summary;
    EXPECT_EQ(counts.filesWithErrors, c.want.filesWithErrors) << c.summary;
    EXPECT_EQ(counts.tablesRead, c.want.tablesRead) << c.summary;
    // A failed file must not leave a table in the list either.
    EXPECT_EQ(int32_t(tables.size()), c.want.tablesRead);
    // The leading space is the one after the time stamp, so the message has to start its line.
    EXPECT_TRUE(log.has(" Начало процедуры импорта таблиц.\r\n")) << log.text();
    EXPECT_TRUE(log.has(" Начало процедуры загрузки таблиц из XML.\r\n"));
    EXPECT_TRUE(log.has(std::string("Процедуры загрузки таблиц из XML завершена. ") + c.summary))
        << log.text();
  }
}

TEST(ImportDriver, DecidesWhetherToInsertAndWhetherTheRunSucceeded) {
  TempDir dir;
  CProtocolCapture log(dir);
  // The last two counts are tables inserted and tables whose insert failed. Inserting needs at
  // least one table read and, with truncate, no failed file; success also needs no failed insert,
  // so 1, 0, 1, 0, 1 inserts but fails.
  struct Case {
    FmtImportCounts counts;
    bool truncate, insert, success;
  } cases[] = {
      {{2, 0, 2, 2, 0}, false, true, true},  {{2, 0, 2, 2, 0}, true, true, true},
      {{2, 1, 1, 1, 0}, false, true, false},  // the good file goes in, the run fails
      {{2, 1, 1, 0, 0}, true, false, false},  // nothing truncated for a partial set
      {{1, 0, 1, 0, 1}, false, true, false}, {{0, 0, 0, 0, 0}, false, false, false},
  };
  // All six cases write to one protocol, so the counts after the loop cover the whole set.
  for (const Case& c : cases) {
    EXPECT_EQ(importWantsInsert(c.counts, c.truncate), c.insert);
    EXPECT_EQ(importFinish(c.counts), c.success);
  }
  // Only the last case has no table read.
  EXPECT_EQ(log.count("Из XML не загружено ни одной таблицы."), 1u);
  // Two cases have a failed file, yet the line may appear just once.
  EXPECT_EQ(log.count("*** ERROR Файлы импорта прочитаны с ошибками"), 1u);
  EXPECT_TRUE(
      log.has("Импорт таблиц завершен. Обработано 2 файлов, с ошибками 1. Прочитано 1 "
              "таблиц. Успешно вставлено в БД 1 таблиц, с ошибками 0 таблиц\r\n"))
      << log.text();
}

}  // namespace
