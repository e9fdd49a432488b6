// Exporting a list of tables: files, counts and protocol lines, validation
// against the shipped schema on.
#include "exportdriver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "kttest.h"
#include "protocollog.h"

namespace {

// The default type 7 is FT_STRING, so a plain call gives a table that exports. Another code, such
// as 40 below, makes the table fail without changing anything else.
std::shared_ptr<FmtTableElement> table(const char16_t* name, int32_t fieldType = 7) {
  auto t = std::make_shared<FmtTableElement>();
  t->name = name;
  t->comment = u"Справочник";
  t->fields.push_back({u"t_code", fieldType, 10, 10, 0, false, u"Код"});
  return t;
}

class ExportTables : public ::testing::Test {
 protected:
  // The exporter looks for dictport.xsd in the directory this variable names. It is process-wide,
  // as is the open protocol, so TearDown clears both for the next test.
  void SetUp() override { setenv("KTEXEDIR", kttest::binDir().c_str(), 1); }
  void TearDown() override {
    ProtocolLog::close();
    unsetenv("KTEXEDIR");
  }
  // Closes the protocol before reading it, so it belongs after the last export of a test. iconv
  // turns the CP866 file into UTF-8 to match the literals.
  std::string protocol() {
    ProtocolLog::close();
    std::string utf8;
    kttest::runProgram({"/usr/bin/iconv", "-f", "CP866", "-t", "UTF-8", dir.file("protocol.out")},
                       &utf8);
    return utf8;
  }
  kttest::TempDir dir;
};

TEST_F(ExportTables, DirectoryModeCountsFailedTablesAndGoesOn) {
  ProtocolLog::open(dir.file("protocol.out"));
  // The two failing tables stand between good ones, so a written client.xml proves that the run
  // went on after both errors. One has an unknown field type, and the other has a name that would
  // lead out of the directory.
  FmtTableList list = {table(u"account"), table(u"broken", 40), table(u"../evil"),
                       table(u"client")};
  ExportStats stats;
  exportTables(list, dir.path(), true, true, 4, &stats);
  EXPECT_EQ(stats.written, 2);
  EXPECT_EQ(stats.failed, 2);
  EXPECT_EQ(access(dir.file("account.xml").c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.file("client.xml").c_str(), F_OK), 0);
  EXPECT_NE(access(dir.file("broken.xml").c_str(), F_OK), 0);
  EXPECT_NE(access((dir.path() + "/../evil.xml").c_str(), F_OK), 0);
  std::string log = protocol();
  // The line for "../evil" stops at the colon, which leaves the wording of the reason open.
  for (const char* line : {
           " Экспорт таблицы: account...\r\n",
           " Экспорт таблицы: account завершен.\r\n",
           " *** ERROR Экспорт таблицы: broken завершен с ошибкой: Неизвестное значение типа "
           "поля: 40\r\n",
           " *** ERROR Экспорт таблицы: ../evil завершен с ошибкой: ",
           " Экспорт таблицы: client завершен.\r\n",
           " Экспортировано 2 таблиц. С ошибками 2.\r\n",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ExportTables, FileModeReplacesAndValidationFailsItsTable) {
  ProtocolLog::open(dir.file("protocol.out"));
  std::string file = dir.file("one.xml");
  // Both tables go to the same file, so the second replaces the first and yet both count as
  // written. Option 1 is WINDOWS-1251, hence the search for CP1251 bytes.
  auto second = table(u"account");
  second->comment = u"второй";
  ExportStats stats;
  exportTables({table(u"account"), second}, file, false, true, 1, &stats);
  EXPECT_EQ(stats.written, 2);
  EXPECT_NE(kttest::readFile(file).find(kttest::iconvFromUtf8("CP1251", "второй")),
            std::string::npos);

  // A schema missing from the start directory fails every validated table.
  setenv("KTEXEDIR", dir.path().c_str(), 1);
  exportTables({table(u"account")}, file, false, true, 4, &stats);
  EXPECT_EQ(stats.failed, 1);
  exportTables({table(u"account")}, file, false, false, 4, &stats);
  // Each call starts its counts anew: this is 1, not 3, after the two tables of the first call.
  // With validation off the missing schema doesn't matter.
  EXPECT_EQ(stats.written, 1);
  EXPECT_NE(protocol().find("Файл dictport.xsd не найден в каталоге запуска"), std::string::npos);
}

}  // namespace
