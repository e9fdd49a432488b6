// parmsync-probe as a new user tries it: the option block of a settings
// file, a report of an SQLite log table, and the entry of a failed
// statement.
#include "parmfixture.h"

using parmtest::ansi;

namespace {

// Puts the program's path in front of args, as argv[0], and hands back its exit status: 0 for
// success, 1 for a statement that failed, 2 for a connection that failed.
int probe(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv{KT_PARMSYNC_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  return kttest::runProgram(argv, out);
}

TEST(ParmProbe, TheOptionBlockShowsWhatTheSettingsFileTurnsOn) {
  kttest::TempDir dir;
  // Blanks around the name and value and lower case still turn BATCHMODE on. The line that begins
  // with a semicolon is skipped, and "on;" is not taken for ON, so ADD and UPDATE stay blank.
  kttest::writeFile(dir.file("parmsync.ini"), " batchmode = on \n;ADD=ON\nUPDATE=on;\n");
  std::string out;
  ASSERT_EQ(probe({"options", dir.path()}, &out), 0) << out;
  EXPECT_EQ(out, ansi("Параметры работы:\n"
                      "  ONLYTEST     = [ ] (только тестировать)\n"
                      "  ADD          = [ ] (добавлять новые параметры)\n"
                      "  UPDATE       = [ ] (обновлять текущие параметры)\n"
                      "  DELETE       = [ ] (удалять лишние текущие параметры)\n"
                      "  PARMDETAILS  = [ ] (выводить в отчет информацию по параметрам)\n"
                      "  VALUEDETAILS = [ ] (выводить в отчет информацию о значениях параметров)\n"
                      "  BATCHMODE    = [X] (не выводить интерактивных окон пользователю)\n"
                      "\n"));
  EXPECT_EQ(kttest::readFile(dir.file("parmsync.log")), out);
}

class ParmProbeSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = kttest::sqliteConnString(dir_, "p.db");
    std::string out;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // table.
    ASSERT_EQ(kttest::sqliteShell(conn_,
                                  "create table DELETE_PARM_LOG(T_NAME text,T_CNT int);"
                                  "insert into DELETE_PARM_LOG values('A.B',2)",
                                  &out),
              0)
        << out;
  }
  kttest::TempDir dir_;
  std::string conn_;
};

TEST_F(ParmProbeSqlite, AReportListsTheTablesRowsWithTheirCounts) {
  std::string out;
  // Nothing turns DELETE on here, so the title speaks of parameters due for deletion and not of
  // deleted ones.
  ASSERT_EQ(probe({"report", conn_, "DELETE_PARM_LOG", "--parmdetails", "--valuedetails"}, &out), 0)
      << out;
  EXPECT_EQ(out, ansi("\nОбнаружены следующие лишние (подлежащие удалению) параметры:\n\n"
                      " Наименование параметра    |  Количество значений |\n"
                      " A.B                       |                    2 |\n"
                      "\n"));
}

TEST_F(ParmProbeSqlite, AFailedStatementShowsItsEntryAndTheHeadingWhenReported) {
  std::string plain, reported;
  EXPECT_EQ(probe({"exec", conn_, "DROP TABLE NOPE"}, &plain), 1);
  EXPECT_EQ(probe({"exec", conn_, "DROP TABLE NOPE", "--report"}, &reported), 1);
  // The entry is the statement, a line break and four blanks before the driver's message. That
  // message is left open, since its wording belongs to the driver.
  EXPECT_TRUE(plain.starts_with("DROP TABLE NOPE\n    ")) << plain;
  EXPECT_EQ(reported, ansi("Ошибка при выполнении SQL-запроса:\n") + plain);
}

TEST_F(ParmProbeSqlite, RowsAreListedAfterTheProtocol) {
  std::string out;
  ASSERT_EQ(probe({"exec", conn_, "SELECT * FROM DELETE_PARM_LOG", "--rows"}, &out), 0) << out;
  // The whole output is the row, so a statement that succeeds adds no entry of its own.
  EXPECT_EQ(out, "5:4:A.B | 3:4:2\n");
}

TEST(ParmProbe, AFailedConnectionGivesTheDriversText) {
  std::string out;
  EXPECT_EQ(probe({"exec", "Driver=No Such Driver", "SELECT 1"}, &out), 2);
  EXPECT_NE(out.find("No Such Driver"), std::string::npos) << out;
}

}  // namespace
